-- Stoppage control at the demo plant's station: categories and reasons, and the control
-- switched on with a short idle time (one minute), so that a station left alone with
-- work of the day records a stoppage and asks for its reason.
INSERT INTO tavro_pcp.categoria_parada (id_categoria_parada, descricao)
VALUES (1, 'Manutenção'), (2, 'Falta de Material'), (3, 'Pessoal'), (4, 'Qualidade'), (5, 'Limpeza');
INSERT INTO tavro_pcp.categoria_parada_motivo (id_categoria_parada_motivo, id_categoria_parada, descricao)
VALUES (11, 1, 'Balança com defeito'), (12, 1, 'Impressora sem etiqueta'), (13, 1, 'Esteira parada'),
       (21, 2, 'Falta de caixas'), (22, 2, 'Falta de matéria-prima'), (23, 2, 'Falta de embalagem plástica'),
       (31, 3, 'Intervalo'), (32, 3, 'Troca de turno'), (33, 3, 'Reunião'),
       (41, 4, 'Inspeção do SIF'), (42, 4, 'Produto fora do padrão'),
       (51, 5, 'Higienização da linha');
UPDATE tavro_pcp.parametros SET utiliza_controle_paradas = 1, tempo_ocioso_ctrl_paradas = 1 WHERE codigo_empresa = 1;
UPDATE tavro_pcp.parametro_balanca SET nome_alias = 'Balança da Desossa' WHERE codigo_empresa = 1 AND nome_alias IS NULL;
