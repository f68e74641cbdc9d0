-- The demo plant's cold stores: addresses of every kind (one blocked), pallets ready to
-- be put away, and loose boxes in chamber 10 for the chamber transfer.
INSERT INTO tavro_mat.almoxarifado (codigo_almoxarifado, descricao, codigo_empresa) VALUES (1, 'Câmaras de Estocagem', 1);
INSERT INTO tavro_mat.motivo_bloqueio_endereco (id_motivo_bloqueio_endereco, descricao) VALUES (1, 'Manutenção da estrutura');
INSERT INTO tavro_mat.endereco_almoxarifado (id_endereco_almoxarifado, descricao, id_camara, alocado, busca, codigo_almoxarifado,
                                             tipo_endereco, numero_posicoes, permite_misturar_produtos, situacao) VALUES
    (1001, 'C01-R01-U01', 1, 0, 1001, 1, 'U', NULL, 1, 'L'),
    (1002, 'C01-R01-U02', 1, 0, 1002, 1, 'U', NULL, 1, 'L'),
    (1003, 'C01-R02-COLETIVO', 1, 0, 1003, 1, 'C', 4, 0, 'L'),
    (1004, 'C01-LIVRE', 1, 0, 1004, 1, 'L', NULL, 1, 'L'),
    (1005, 'C01-R03-U01', 1, 0, 1005, 1, 'U', NULL, 1, 'B'),
    (2001, 'C02-R01-U01', 2, 0, 2001, 1, 'U', NULL, 0, 'L'),
    (2002, 'C02-LIVRE', 2, 0, 2002, 1, 'L', NULL, 1, 'L');
INSERT INTO tavro_mat.historico_bloqueio_endereco (id_endereco_almoxarifado, tipo, usuario, observacao, id_motivo_bloqueio_endereco)
VALUES (1005, 'B', 'SUPERVISOR', 'Longarina danificada', 1);

-- Closed pallets ready to be put away: P5001 export picanha, P5002 lombo.
INSERT INTO tavro_pcp.pallet (id_pallet, tipo, situacao, origem, sequencial_produto, id_camara) VALUES
    (5001, 'N', 'I', 'E', 103, 1), (5002, 'N', 'I', 'E', 201, 2);
UPDATE tavro_pcp.lote_entrada SET id_pallet = 5001 WHERE numero_caixa BETWEEN '0000300011' AND '0000300020';
UPDATE tavro_pcp.lote_entrada SET id_pallet = 5002 WHERE numero_caixa BETWEEN '0000400001' AND '0000400015';
DO $$ BEGIN PERFORM tavro_pcp.pkg_pallet__atualiza_situacao(id_pallet) FROM tavro_pcp.pallet WHERE id_pallet IN (5001, 5002); END $$;

-- Loose contra filé boxes in chamber 10, two of them at the free address.
UPDATE tavro_pcp.lote_entrada SET id_camara = 1 WHERE numero_caixa BETWEEN '0000200020' AND '0000200025';
UPDATE tavro_pcp.lote_entrada SET id_endereco_almoxarifado = 1004 WHERE numero_caixa IN ('0000200020', '0000200021');
INSERT INTO tavro_pcp.enderecamento_caixa (id_lote_entrada, id_camara, id_endereco_almoxarifado)
SELECT id_lote_entrada, 1, id_endereco_almoxarifado FROM tavro_pcp.lote_entrada WHERE numero_caixa BETWEEN '0000200020' AND '0000200025';

-- Histories for the label inquiry: the shipped box 0000100030 was sold (order 700,
-- invoice 1234); box 0000100027 was blocked and released; 0000900001 was reversed.
INSERT INTO tavro_pcp.motivo_estorno (id_motivo_estorno, descricao) VALUES (3, 'Peso divergente');
INSERT INTO tavro_pcp.lote_entrada_estorno (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, codigo_almoxarifado,
                                            data_estorno, usuario_estorno, id_motivo_estorno)
VALUES (99001, '0000900001', DATE '2026-12-13', 101, 19.45, 1, TIMESTAMP '2026-12-13 16:20', 'SUPERVISOR', 3);
INSERT INTO tavro_ven.pedido (id_pedido, codigo_cliente, categoria) VALUES (700, 10, 'Venda Mercado Interno');
INSERT INTO tavro_pcp.expedicao_caixa (id_lote_entrada, id_pedido, data, usuario)
SELECT id_lote_entrada, 700, TIMESTAMP '2026-12-14 18:00', 'OPERADOR' FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100030';
INSERT INTO tavro_fis.nota_fiscal (numero, serie, id_pedido, data_criacao) VALUES (1234, '1', 700, TIMESTAMP '2026-12-14 19:30');
INSERT INTO tavro_pcp.bloqueio_producao (id_lote_entrada, tipo, data, usuario, setor_responsavel, motivo)
SELECT id_lote_entrada, t.tipo, t.data, 'SUPERVISOR', 'Qualidade', t.motivo
  FROM tavro_pcp.lote_entrada,
       (VALUES ('B', TIMESTAMP '2026-12-14 10:00', 'Temperatura acima do limite'),
               ('D', TIMESTAMP '2026-12-14 14:00', 'Temperatura conferida')) AS t(tipo, data, motivo)
 WHERE numero_caixa = '0000100027';
