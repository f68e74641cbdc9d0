-- The demo's deboning order of the day is made for a client's contract; a multiple-label
-- run of the station prints at most 50 labels.
INSERT INTO tavro_pcp.contrato (id_contrato, descricao, codigo_cliente)
VALUES (85, 'Picanha resfriada - Dezembro', 10);
UPDATE tavro_pcp.tabela_pcp SET id_contrato = 85 WHERE id_tabela_pcp = 7101;
UPDATE tavro_pcp.parametros SET quantidade_max_etiq_multipla = 50 WHERE codigo_empresa = 1;
