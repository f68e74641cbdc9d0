-- Production orders of several days and shifts, so that the station can be seen choosing
-- the order of a product. The production day starts at 05:00 (hora_inicio_dia).
--
-- Deboning line (1), picanha (1001): order 7101 of today (priority 1) and order 7103 of
-- yesterday (priority 2). Before 05:00 the production day is still yesterday and the
-- station takes 7103; from 05:00 on it takes today's 7101. Order 7104 is scheduled for
-- tomorrow: it is not offered before its day. Contra filé (1002) is also in order 7105 of
-- the afternoon shift (14:00 to 22:00, priority 3): seen only within that shift.
-- The line lets the operator choose among the listed orders (permite_selecionar_op).
--
-- Offal line (2), with the processes Limpeza and Embalagem: order 7106, started by
-- production control, whose items belong to one process each; the products grid of the
-- station shows what each process still has to produce.
INSERT INTO tavro_pcp.turno (id_turno, descricao, hora_inicio, hora_fim)
VALUES (1, 'Manhã', TIME '05:00', TIME '13:59'), (2, 'Tarde', TIME '14:00', TIME '21:59'),
       (3, 'Noite', TIME '22:00', TIME '04:59');

UPDATE tavro_pcp.linha_producao SET permite_selecionar_op = 1 WHERE id_linha_producao = 1;

INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, data_producao, id_linha_producao, descricao,
                                  prioridade, id_turno)
VALUES (7103, 1, current_date - 1, 1, 'Desossa de ontem', 2, NULL),
       (7104, 1, current_date + 1, 1, 'Desossa de amanhã', 1, NULL),
       (7105, 1, current_date, 1, 'Desossa da tarde', 3, 2),
       (7106, 1, current_date, 2, 'Miúdos por processo', 1, NULL);

INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao,
                                       quantidade_produzir, tolerancia, id_parametro_lote, prioridade_producao,
                                       id_processo, codigo_unidade_medida)
VALUES (710301, 7103, 101, 'A', 200, 5, 1501, 1, NULL, 'P'),
       (710401, 7104, 101, 'A', 300, 5, 1501, 1, NULL, 'P'),
       (710501, 7105, 102, 'A', 250, 5, 1501, 1, NULL, 'P'),
       (710601, 7106, 311, 'A', 120, 0, 1502, 1, 1, 'P'),
       (710602, 7106, 311, 'A', 100, 0, 1502, 1, 2, 'U');

INSERT INTO tavro_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, id_tabela_pcp, situacao, data_inicio)
VALUES (3, 7106, 'A', localtimestamp(0));

-- A barcode of the tongue, as a reader may send it in the product field.
INSERT INTO tavro_ven.produto_ean (codigo_ean, sequencial_produto) VALUES ('7891234531019', 311);
