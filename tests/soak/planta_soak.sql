-- The shared plant of the soak: one company, two chambers with addresses of every kind,
-- pallets of the pallet window (one product each, or mixed with a minimum), loose boxes,
-- and production orders whose items the workstations label onto station pallets.
-- Sizes come from the session settings soak.caixas, soak.pallets and soak.itens.
INSERT INTO tavro_fis.empresa (codigo_empresa, razao_social, nome_fantasia) VALUES (1, 'Frigorífico de Ensaio', 'Ensaio');
INSERT INTO tavro_pcp.parametros (codigo_empresa, mensagem_automatica, quantidade_segunda_via) VALUES (1, 0, 2);
INSERT INTO tavro.config_tavro (id_config) VALUES (1);
INSERT INTO tavro_pcp.parametro_numero_etiqueta (codigo_empresa, imprime_empresa) VALUES (1, 0);
INSERT INTO tavro_ven.linha (sequencial_linha, descricao, origem) VALUES (1, 'Bovinos - Desossa', 'B');
INSERT INTO tavro_ven.produto (sequencial_produto, codigo_produto, descricao, sequencial_linha, quantidade_caixa_pallet,
                               codigo_unidade_medida) VALUES
    (101, '1001', 'PICANHA BOVINA RESFRIADA', 1, 6, 'CX'),
    (102, '1002', 'CONTRA FILE BOVINO RESFRIADO', 1, NULL, 'CX'),
    (103, '1003', 'ALCATRA BOVINA RESFRIADA', 1, 8, 'CX');
INSERT INTO tavro_mat.camara (id_camara, codigo_camara, descricao, numero_camara, codigo_empresa) VALUES
    (1, 10, 'Câmara 01 - Resfriados', 1, 1), (2, 20, 'Câmara 02 - Congelados', 2, 1);
INSERT INTO tavro_mat.almoxarifado (codigo_almoxarifado, descricao, codigo_empresa) VALUES (1, 'Câmaras de Estocagem', 1);
INSERT INTO tavro_mat.motivo_bloqueio_endereco (id_motivo_bloqueio_endereco, descricao) VALUES (1, 'Manutenção da estrutura');
-- Per chamber: four single addresses, a collective one of three positions, a free one and
-- a blocked one.
INSERT INTO tavro_mat.endereco_almoxarifado (id_endereco_almoxarifado, descricao, id_camara, alocado, busca,
                                             codigo_almoxarifado, tipo_endereco, numero_posicoes, situacao)
SELECT c * 1000 + n, format('C%s-%s', c, n), c, 0, c * 1000 + n, 1,
       CASE WHEN n <= 4 THEN 'U' WHEN n = 5 THEN 'C' ELSE 'L' END,
       CASE WHEN n = 5 THEN 3 END, CASE WHEN n = 7 THEN 'B' ELSE 'L' END
  FROM generate_series(1, 2) c, generate_series(1, 7) n;
INSERT INTO tavro_mat.historico_bloqueio_endereco (id_endereco_almoxarifado, tipo, usuario, observacao, id_motivo_bloqueio_endereco)
VALUES (1007, 'B', 'SUPERVISOR', 'Longarina danificada', 1), (2007, 'B', 'SUPERVISOR', 'Longarina danificada', 1);

-- Pallets of the pallet window: one product (101 or 103) or mixed with a minimum of 5.
INSERT INTO tavro_pcp.pallet (id_pallet, tipo, situacao, origem, sequencial_produto, id_camara, quantidade_minima)
SELECT 100000 + n, CASE WHEN n % 3 = 0 THEN 'M' ELSE 'N' END, 'I', 'E',
       CASE n % 3 WHEN 1 THEN 101 WHEN 2 THEN 103 END, 1 + n % 2, CASE WHEN n % 3 = 0 THEN 5 END
  FROM generate_series(1, current_setting('soak.pallets')::integer) n;
SELECT setval('tavro_pcp.sq_pallet', 200000);

-- Loose boxes of the three products in both chambers.
INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, id_camara,
                                    codigo_empresa, nome_terminal)
SELECT n, 'F' || lpad(n::text, 9, '0'), DATE '2026-12-15', 101 + n % 3, 10 + (n * 37 % 1000) / 100.0, 1 + n / 7 % 2, 1,
       'PLANTA'
  FROM generate_series(1, current_setting('soak.caixas')::integer) n;
INSERT INTO tavro_pcp.enderecamento_caixa (id_lote_entrada, id_camara) SELECT id_lote_entrada, id_camara FROM tavro_pcp.lote_entrada;
SELECT setval('tavro_pcp.sq_lote_entrada', 1000000);

-- Production: one order per four items; items of 12 to 30 boxes, station pallets of 4 to 7
-- boxes, every third item with pallets kept apart per workstation.
INSERT INTO tavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao) VALUES (1, 1, 'Linha de Ensaio');
INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, data_producao, situacao, id_linha_producao, descricao)
SELECT o, 1, DATE '2026-12-15', 'A', 1, 'Ordem ' || o
  FROM generate_series(1, (current_setting('soak.itens')::integer + 3) / 4) o;
INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao, quantidade_produzir,
                                       tolerancia, quantidade_produzida_pallet, unidade_produzida_pallet, pallet_distinto)
SELECT i, (i + 3) / 4, 101 + i % 3, 'A', 12 + i * 7 % 19, 0, 4 + i % 4, 'C', CASE WHEN i % 3 = 0 THEN 1 ELSE 0 END
  FROM generate_series(1, current_setting('soak.itens')::integer) i;
