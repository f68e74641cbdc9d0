-- The production output station of the demo plant: the operator PESADOR (a login role
-- made by the demo script) labels deboning and offal; two lines, the offal line with
-- its processes, each with an active production order.
INSERT INTO tavro_rh.funcionario (id_funcionario, nome, username, imprimir_etiqueta_desossa, imprimir_etiqueta_miudos)
VALUES (3, 'Operador de Balança', 'PESADOR', 1, 1);
UPDATE tavro_rh.funcionario SET imprimir_etiqueta_desossa = 1, imprimir_etiqueta_miudos = 1,
       imprimir_etiqueta_tendal = 1, imprimir_etiqueta_embutidos = 1, imprimir_etiq_industrializado = 1
 WHERE username = 'SUPERVISOR';

INSERT INTO tavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, tipo_processo, codigo_fabrica,
                                      possui_etapas_producao)
VALUES (2, 1, 'Miúdos Bovinos', 'M', '7', 1);
INSERT INTO tavro_pcp.usuario_linha_producao (usuario, id_linha_producao)
VALUES ('PESADOR', 1), ('PESADOR', 2), ('SUPERVISOR', 1), ('SUPERVISOR', 2);

INSERT INTO tavro_pcp.processo (id_processo, descricao_processo)
VALUES (1, 'Limpeza'), (2, 'Embalagem'), (3, 'Pesagem de Entrada');
INSERT INTO tavro_pcp.linha_producao_processo (id_linha_producao_processo, id_linha_producao, id_processo, sequencia,
                                               pesagem_entrada, pesagem_saida)
VALUES (1, 2, 1, 1, 'M', 'M'), (2, 2, 2, 2, 'A', 'M'), (3, 2, 3, 0, 'M', 'A');

INSERT INTO tavro_pcp.parametro_usuario_estorno (codigo_empresa, usuario, tipo_permissao_estorno, forma_leitura)
VALUES (1, 'PESADOR', 'U', 'T'), (1, 'SUPERVISOR', 'T', 'T');

INSERT INTO tavro_pcp.local_producao (id_local_producao, descricao) VALUES (1, 'Sala de Cortes'), (2, 'Sala de Miúdos');
INSERT INTO tavro_pcp.local_producao_usuario (id_parametros, id_local_producao, usuario)
VALUES (1, 1, 'PESADOR'), (1, 1, 'SUPERVISOR');

INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, data_producao, id_linha_producao)
VALUES (7101, 1, current_date, 1), (7102, 1, current_date, 2);
INSERT INTO tavro_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, id_tabela_pcp, situacao, data_inicio)
VALUES (1, 7101, 'A', current_date - 1 + TIME '06:00'), (2, 7102, 'A', current_date - 1 + TIME '06:00');

-- Stock movement types of production and the company's production parameters.
INSERT INTO tavro_mat.tipo_movimentacao (codigo_tipo_movimentacao, descricao, codigo_especie)
VALUES (10, 'Produção', 'PRD'), (11, 'Reprocessamento', 'RPR'), (12, 'Reclassificação', 'RCL');
UPDATE tavro_pcp.parametros
   SET producao = 10, reprocessamento = 11, reclassificacao = 12, hora_inicio_dia = '05:00',
       impressao_automatica_producao = 0, impressao_automatica_miudos = 1, limite_tempo_estorno_etiqueta = 5
 WHERE codigo_empresa = 1;
UPDATE tavro_pcp.tabela_pcp SET descricao = 'Desossa do dia', prioridade = 1 WHERE id_tabela_pcp = 7101;
UPDATE tavro_pcp.tabela_pcp SET descricao = 'Miúdos do dia', prioridade = 1 WHERE id_tabela_pcp = 7102;
-- The supervisor may watch and set up the station's scale.
UPDATE tavro_rh.funcionario SET administra_balanca = 1 WHERE username = 'SUPERVISOR';
