-- A small plant: one company, its parameters and configuration.
INSERT INTO tavro_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cnpj)
VALUES (1, 'Frigorífico Vale Verde Ltda', 'Vale Verde', '12.345.678/0001-90');
INSERT INTO tavro_pcp.parametros (codigo_empresa, mensagem_automatica) VALUES (1, 1);
INSERT INTO tavro.config_tavro (id_config) VALUES (1);
