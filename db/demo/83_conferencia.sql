-- Internal labels and pre-labels at the demo station (order 7101, deboning line).
--
-- Short rib pieces (1004) are packed piece by piece: the product demands internal labels,
-- and each piece carries one (characters 1-10 the order item, 11-18 the product, 19-22 a
-- sequence). Type 1004 in the product field (or read one of the labels there) and read
-- the labels into the "Etiquetas Lidas" dialog:
--   0000710103000010040001 ... 0000710103000010040006
-- Flank steak (1005) uses pre-weighing: each box needs its pre-label, read with <F9>
-- once production is started (characters 1-9 the product, 10-19 the pre-label, 23-24
-- the pieces): 000001005000083010100012, 000001005000083010200012,
-- 000001005000083010300010; 000001005000083010400008 is a sample box whose collection
-- is not registered yet (refused where the company collects samples).
INSERT INTO tavro_ven.produto (sequencial_produto, codigo_produto, descricao, sequencial_linha, id_material,
                               id_embalagem, peso_liquido, peso_bruto, dias_validade, imprimir_etiqueta_producao,
                               limite_minimo_peso, limite_maximo_peso, codigo_unidade_medida, exige_etiqueta_interna,
                               utiliza_pre_pesagem)
VALUES (104, '1004', 'COSTELA BOVINA EM PECAS', 1, 1, 1, 18, 19, 30, 1, 1, 30, 'KG', 1, 0),
       (105, '1005', 'FRALDINHA BOVINA PRE-ETIQUETADA', 1, 1, 1, 18, 19, 30, 1, 1, 30, 'KG', 0, 1);
INSERT INTO tavro_ven.produto_ean (codigo_ean, sequencial_produto, codigo_empresa, padrao)
VALUES ('7891234510044', 104, 1, '13'), ('7891234510051', 105, 1, '13');

INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao,
                                       quantidade_produzir, tolerancia, id_parametro_lote, prioridade_producao)
VALUES (710103, 7101, 104, 'A', 200, 5, 1501, 3),
       (710104, 7101, 105, 'A', 200, 5, 1501, 4);

INSERT INTO tavro_pcp.etiqueta_interna (id_etiqueta_interna, codigo_barra, id_lote_entrada)
SELECT 830000 + n, '0000710103' || '00001004' || lpad(n::text, 4, '0'), NULL
  FROM generate_series(1, 6) AS n;

INSERT INTO tavro_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, sequencial_produto, id_linha_producao, pecas, amostra,
                                    data_coleta_amostra, id_tabela_pcp)
VALUES (830101, 'A830101', 105, 1, 12, 'N', NULL, 7101),
       (830102, 'A830102', 105, 1, 12, 'N', NULL, 7101),
       (830103, 'A830103', 105, 1, 10, 'N', NULL, 7101),
       (830104, 'A830104', 105, 1, 8, 'S', NULL, 7101);
