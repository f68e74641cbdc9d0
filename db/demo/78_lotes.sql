-- Lots of the demo station. Deboning ("P") lots of company 1: the order's lot of the
-- day (1501), a generic lot of production (1503), a lot an operator may pick for a
-- while (1504), a lot for the supervisor only (1505) and a reclassification lot (1506).
-- Offal ("M"): the order's lot (1502). PESADOR may change the lot without a password;
-- the supervisor may change it and release changes; the label checker may not.
-- Order 7101 is made of three slaughter lots (sequences 1, 2 and 3).
UPDATE tavro_pcp.parametro_lote SET codigo_empresa = 1, origem = 'P' WHERE id_parametro_lote = 1501;
UPDATE tavro_pcp.parametro_lote SET codigo_empresa = 1, origem = 'M' WHERE id_parametro_lote = 1502;
INSERT INTO tavro_pcp.parametro_lote (id_parametro_lote, numero_lote, descricao, operacao, valida_peso,
                                      valida_qtde_peca, codigo_empresa, origem, sobra_producao)
VALUES (1503, '1503', 'Lote genérico - desossa', 'PR', 1, 0, 1, 'P', 0),
       (1504, '1504', 'Lote avulso - sobras da desossa', 'PR', 0, 0, 1, 'P', 1),
       (1505, '1505', 'Lote do supervisor', 'PR', 0, 0, 1, 'P', 0),
       (1506, '1506', 'Reclassificação - desossa', 'RC', 0, 0, 1, 'P', 0);
INSERT INTO tavro_pcp.parametro_lote_usuario (id_parametro_lote, usuario)
SELECT l.id_parametro_lote, u.usuario
  FROM tavro_pcp.parametro_lote l
 CROSS JOIN (VALUES ('PESADOR'), ('SUPERVISOR')) AS u (usuario)
 WHERE l.id_parametro_lote IN (1501, 1502, 1503, 1504, 1506)
    OR (l.id_parametro_lote = 1505 AND u.usuario = 'SUPERVISOR');

UPDATE tavro_rh.funcionario SET permite_alterar_lote_imp_eqta = 1, solicita_senha_altera_lote = 0
 WHERE username = 'PESADOR';
UPDATE tavro_rh.funcionario SET permite_alterar_lote_imp_eqta = 1, solicita_senha_altera_lote = 1
 WHERE username = 'SUPERVISOR';
INSERT INTO tavro_rh.funcionario (id_funcionario, nome, username, imprimir_etiqueta_desossa)
VALUES (4, 'Conferente de Etiquetas', 'CONFERENTE', 1);

-- The slaughter lots of the deboning order.
INSERT INTO tavro_pec.lote_abate (id_lote_abate, data_abate, codigo_empresa, propriedade_rural, cidade, numero_lote)
VALUES (781, DATE '2026-12-13', 1, 'Fazenda Boa Vista', 'Pirapó', '2612-01'),
       (782, DATE '2026-12-13', 1, 'Fazenda Santa Rita', 'Campo Alegre', '2612-02'),
       (783, DATE '2026-12-14', 1, 'Sítio Três Irmãos', 'Pirapó', '2612-03');
INSERT INTO tavro_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp) VALUES (7101, 7101);
INSERT INTO tavro_pcp.ordem_producao_lote (id_ordem_producao, id_lote_abate, sequencia)
VALUES (7101, 781, 1), (7101, 782, 2), (7101, 783, 3);
