-- The demo plant's registers, barcode layout and boxes ready to be put on pallets.
UPDATE tavro_pcp.parametros SET mensagem_automatica = 1, imp_etiqueta_montagem_pallet = 0,
       utiliza_bloq_destino_pallet_ov = 1, desmontar_pallet_comp_padrao = 'S', desmontar_pallet_ler_etq_exp = 0,
       quantidade_segunda_via = 2, utiliza_permissao_pallet_misto = 1
 WHERE codigo_empresa = 1;
INSERT INTO tavro_pcp.parametro_numero_etiqueta (codigo_empresa, imprime_empresa) VALUES (1, 0);

INSERT INTO tavro_ven.linha (sequencial_linha, descricao, origem) VALUES
    (1, 'Bovinos - Desossa', 'B'), (2, 'Suínos - Desossa', 'S');
INSERT INTO tavro_ven.produto (sequencial_produto, codigo_produto, descricao, sequencial_linha, codigo_barras,
                               quantidade_caixa_pallet) VALUES
    (101, '1001', 'PICANHA BOVINA RESFRIADA', 1, '7891234510014', 10),
    (102, '1002', 'CONTRA FILE BOVINO RESFRIADO', 1, '7891234510021', 12),
    (103, '1003', 'PICANHA BOVINA RESFRIADA - EXPORTACAO', 1, '7891234510038', 10),
    (201, '2001', 'LOMBO SUINO CONGELADO', 2, '7891234520013', 15);
ALTER SEQUENCE tavro_ven.sq_produto RESTART WITH 1001;
-- Export picanha may go on a picanha pallet.
INSERT INTO tavro_ven.produto_similar_pallet (sequencial_produto_pai, sequencial_produto_filho) VALUES (101, 103);

INSERT INTO tavro_fin.cliente (codigo_cliente, razao_social) VALUES
    (10, 'Supermercados Serra Azul S.A.'), (11, 'Distribuidora Rio Claro Ltda');
INSERT INTO tavro_pec.destino_abate (id_destino_abate, descricao, tipo_destino, ativo) VALUES
    (1, 'Mercado Interno', 'D', 1), (2, 'União Europeia', 'D', 1), (3, 'Destino Antigo', 'D', 0);
INSERT INTO tavro_ven.ordem_venda (id_ordem_venda, descricao, codigo_cliente, id_destino_abate,
                                   numero_referencia_cliente) VALUES
    (55, 'Contrato Serra Azul - Dezembro', 10, 1, 'SA-2026-12'),
    (56, 'Contrato Exportação UE', 11, 2, 'RC-EU-07');
INSERT INTO tavro_mat.camara (id_camara, codigo_camara, descricao, numero_camara, codigo_empresa) VALUES
    (1, 10, 'Câmara 01 - Resfriados', 1, 1), (2, 20, 'Câmara 02 - Congelados', 2, 1);
INSERT INTO tavro_rh.funcionario (id_funcionario, nome, username, permite_montar_pallet_misto) VALUES
    (1, 'Supervisor de Expedição', 'SUPERVISOR', 1), (2, 'Operador de Paletização', 'OPERADOR', 0);
INSERT INTO tavro_ven.layout_exp (id_layout_exp, descricao, ativo) VALUES (900, 'Layout desativado', 0)
    ON CONFLICT DO NOTHING;

-- Box labels: 22 characters = box number (10) + production date YYMMDD (6) + net weight in grams (6).
INSERT INTO tavro_pcp.parametro_codigo_barras (id_parametro_codigo_barras, campo_chave, descricao)
VALUES (1, 22, 'Etiqueta de caixa - 22 posições');
INSERT INTO tavro_pcp.item_parametro_codigo_barras
    (id_item_param_codigo_barras, id_parametro_codigo_barras, sequencia, coluna_relacionada, posicao, qtd_digitos) VALUES
    (1, 1, 1, 'NUMERO_CAIXA', 1, 10),
    (2, 1, 2, 'DATA_PRODUCAO', 11, 6),
    (3, 1, 3, 'PESO_LIQUIDO', 17, 6);

-- Boxes: 0000100001.. picanha, 0000200001.. contra filé, 0000300001.. export picanha, 0000400001.. lombo
-- (the last 5 of each product belong to sales order 55).
INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso,
                                    id_ordem_venda, codigo_empresa)
SELECT nextval('tavro_pcp.sq_lote_entrada'),
       lpad((p.grupo * 100000 + n)::text, 10, '0'),
       DATE '2026-12-14', p.seq, round((18 + (n % 7) * 0.35)::numeric, 3),
       CASE WHEN n > 25 THEN 55 END, 1
  FROM (VALUES (1, 101), (2, 102), (3, 103), (4, 201)) AS p(grupo, seq), generate_series(1, 30) AS n;
-- A shipped and a cancelled box, to see the refusals.
UPDATE tavro_pcp.lote_entrada SET expedido = 1 WHERE numero_caixa = '0000100030';
UPDATE tavro_pcp.lote_entrada SET cancelado = 1 WHERE numero_caixa = '0000100029';
