-- What the demo station weighs: picanha in 20 kg cartons on the deboning line (order
-- 7101) and beef tongue on the offal line (order 7102), each product with its carton,
-- shelf life, weight limits and the box label of its material; lots of the day; the
-- print-date window of two days.
INSERT INTO tavro_ven.embalagem (id_embalagem, descricao, peso, utiliza_embalagem_plastica, peso_embalagem_plastica)
VALUES (1, 'Caixa papelão 20 kg', 0.850, 0, 0), (2, 'Caixa plástica retornável', 1.600, 1, 0.100);
INSERT INTO tavro_mat.material (id_material, descricao, id_layout_exp) VALUES (1, 'Cortes resfriados', 502);
UPDATE tavro_ven.produto
   SET id_material = 1, id_embalagem = 1, embalagem_individual = 0.010, peso_liquido = 18, peso_bruto = 19,
       dias_validade = 30, imprimir_etiqueta_producao = 1, limite_minimo_peso = 1, limite_maximo_peso = 30,
       codigo_unidade_medida = 'KG'
 WHERE sequencial_produto IN (101, 102);
INSERT INTO tavro_ven.produto (sequencial_produto, codigo_produto, descricao, sequencial_linha, id_material,
                               id_embalagem, peso_liquido, peso_bruto, dias_validade, imprimir_etiqueta_producao,
                               limite_minimo_peso, limite_maximo_peso, codigo_unidade_medida)
VALUES (311, '3101', 'LINGUA BOVINA CONGELADA', 1, 1, 2, 10, 11.6, 180, 1, 1, 20, 'KG');

INSERT INTO tavro_pcp.parametro_lote (id_parametro_lote, numero_lote, descricao, operacao, valida_peso,
                                      valida_qtde_peca)
VALUES (1501, '1501', 'Lote do dia - desossa', 'PR', 1, 0), (1502, '1502', 'Lote do dia - miúdos', 'PR', 1, 0);

INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao,
                                       quantidade_produzir, tolerancia, id_parametro_lote, prioridade_producao)
VALUES (710101, 7101, 101, 'A', 400, 5, 1501, 1),
       (710102, 7101, 102, 'A', 600, 5, 1501, 2),
       (710201, 7102, 311, 'A', 300, 0, 1502, 1);

UPDATE tavro_pcp.parametros SET dias_limite_producao = 2 WHERE codigo_empresa = 1;

-- Box numbers of ten digits, as the demo's box labels (and the pallet window) read them.
UPDATE tavro_pcp.parametro_numero_etiqueta SET formato_numero_caixa = '0000000000' WHERE codigo_empresa = 1;
