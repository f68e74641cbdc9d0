-- The demo workstation and its scales: one of each make the station reads, each played by
-- a scale simulator that scripts/demo.sh starts. The workstation row is named
-- ESTACAO-DEMO here; the demo script gives it the name of the computer it runs on.
--   611  generic routine over TCP (127.0.0.1, port written by the demo script), the default
--   612  generic routine, serial COM21
--   613  LIDER, serial COM22
--   614  TOLEDO, serial COM23
--   615  LIBRATEK, serial COM24
--   616  DIGITRON, serial COM25
-- The serial port names are mapped by the demo's settings (serial/COMnn) to the
-- pseudo-terminals of the simulators. Each row carries what its make's frames need:
--   generic serial: STX, a blank, the weight in 7 characters with 3 decimals, the stable
--                   mark at 10 ("S", "M" while moving), CR;
--   generic TCP:    STX and the 25 characters after it: the weight at 1, the mark at 8;
--   LIDER:          STX, the weight, a status character ("I" while moving), ETX;
--   TOLEDO:         STX, the mark ("E" stable, "O" moving), "0", six digits with 3 decimals, ETX;
--   LIBRATEK:       STX, 25 characters with the stable mark "S" and the weight at 19 to 25, ETX;
--   DIGITRON:       STX, the stable mark "E" at 2, six digits with 3 decimals at 3, ETX.
INSERT INTO tavro_pcp.balanca (id_balanca, nome_modelo_balanca, rotina) VALUES
    (61, 'GENERICA', 'G'),
    (62, 'LIDER', 'M'),
    (63, 'TOLEDO', 'M'),
    (64, 'LIBRATEK', 'M'),
    (65, 'DIGITRON', 'M');

INSERT INTO tavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, tipo_leitor,
                                         porta_impressora_1, bits_segundos, bits_dados, bits_parada, paridade,
                                         controle_fluxo)
VALUES (61, 1, 'ESTACAO-DEMO', 'T', 'PRN', 9600, 8, 1, 'Nenhum', 'Nenhum');

INSERT INTO tavro_pcp.parametro_balanca_item
    (id_parametro_balanca_item, id_parametro_balanca, id_balanca, padrao, comunicacao, ip, ip_porta, porta,
     bits_segundos, bits_dados, bits_parada, paridade, controle_fluxo,
     inicio_string, fim_string, posicoes_peso, tamanho_string, numero_decimais, posicoes_estab,
     caracter_estab, caracter_zerada, utiliza_estabilizacao_balanca, tamanho_buffer)
VALUES
    (611, 61, 61, 1, 'I', '127.0.0.1', 9310, NULL, NULL, NULL, NULL, NULL, NULL,
     2, NULL, 1, 7, 3, 8, 'S', 'M', 1, 0),
    (612, 61, 61, 0, 'S', NULL, NULL, 'COM21', 9600, 8, 1, 'Nenhum', 'Nenhum',
     2, 13, 3, 7, 3, 10, 'S', 'M', 1, NULL),
    (613, 61, 62, 0, 'S', NULL, NULL, 'COM22', 9600, 8, 1, 'Nenhum', 'Nenhum',
     NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
    (614, 61, 63, 0, 'S', NULL, NULL, 'COM23', 9600, 8, 1, 'Nenhum', 'Nenhum',
     NULL, NULL, NULL, NULL, 3, NULL, 'E', 'O', NULL, NULL),
    (615, 61, 64, 0, 'S', NULL, NULL, 'COM24', 9600, 8, 1, 'Nenhum', 'Nenhum',
     NULL, NULL, NULL, NULL, NULL, NULL, 'S', NULL, NULL, NULL),
    (616, 61, 65, 0, 'S', NULL, NULL, 'COM25', 9600, 8, 1, 'Nenhum', 'Nenhum',
     NULL, NULL, 3, 6, 3, 2, 'E', NULL, NULL, NULL);
