-- What the demo station's product field takes besides a typed code: the GTIN-13 barcodes
-- of picanha (1001), contra filé (1002) and beef tongue (3101); an internal label and a
-- QR code of picanha; a portioned-product label of contra filé. The material of the
-- cuts was blocked once and released again (its latest entry counts). Two industrial
-- containers for products hung on rods.
INSERT INTO tavro_ven.produto_ean (codigo_ean, sequencial_produto, codigo_empresa, padrao)
VALUES ('7891234510013', 101, 1, '13'), ('7891234510020', 102, 1, '13'), ('7891234531018', 311, 1, '13');

INSERT INTO tavro_mat.historico_bloqueio_material (codigo_material, tipo, data, motivo)
VALUES (1, 'B', TIMESTAMP '2026-12-01 08:00', 'Análise laboratorial'),
       (1, 'L', TIMESTAMP '2026-12-02 10:30', 'Análise liberada');

INSERT INTO tavro_pcp.recipiente_industrial (id_recipiente_industrial, codigo, descricao, peso)
VALUES (1, 10, 'Carrinho inox', 12.500), (2, 20, 'Gaiola plástica', 8.200);

-- Internal label of picanha: characters 11 to 18 are the product (00001001).
--   1000000001000010010001
-- The same label in a QR code: ABC=1000000001000010010001&X
-- Portioned contra filé (1002): gross 20.450 kg, net 19.600 kg, 12 pieces, made on
-- 16/12/2026: F0000100202045001960001216122026
