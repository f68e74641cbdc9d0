-- The demo plant's labels: a pallet label and a box label written in the label
-- printers' language at 203, 300 and 600 dpi, and a box label as a field layout.
UPDATE tavro_fis.empresa SET sif = '1234' WHERE codigo_empresa = 1;
INSERT INTO tavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, tipo_processo, codigo_fabrica)
VALUES (1, 1, 'Desossa Bovinos', 'D', '7');
UPDATE tavro_pcp.parametro_numero_etiqueta SET formato_numero_caixa = '0000000000' WHERE codigo_empresa = 1;
-- New box numbers start after the demo's boxes, live and reversed (the highest is the
-- reversed box 0000900001).
ALTER SEQUENCE tavro_pcp.sq_numero_caixa RESTART WITH 910001;

INSERT INTO tavro_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, destino, tipo, sql,
                                  layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi)
VALUES (501, 'Etiqueta Pallet', 1, 1, 'ET', 'P',
$sql$SELECT lpad(p.id_pallet::text, 8, '0') AS NUMERO,
       coalesce(pr.codigo_produto, 'MISTO') AS CODIGO_PRODUTO,
       coalesce(pr.descricao, 'PALLET MISTO') AS DESCRICAO,
       (SELECT count(*) FROM tavro_pcp.lote_entrada l WHERE l.id_pallet = p.id_pallet) AS CAIXAS,
       to_char((SELECT coalesce(sum(l.peso), 0) FROM tavro_pcp.lote_entrada l WHERE l.id_pallet = p.id_pallet),
               'FM999G990D000', 'NLS_NUMERIC_CHARACTERS='',.''') AS PESO,
       to_char(coalesce(p.data_encerramento, p.data_abertura), 'DD/MM/YYYY') AS DATA
  FROM tavro_pcp.pallet p
  LEFT JOIN tavro_ven.produto pr ON pr.sequencial_produto = p.sequencial_produto
 WHERE p.id_pallet = :ID_PALLET$sql$,
$z$^XA^CI28
^FO40,30^A0N,40,40^FDPALLET <<NUMERO>>^FS
^FO40,90^A0N,30,30^FD<<CODIGO_PRODUTO>> - <<DESCRICAO>>^FS
^FO40,140^A0N,30,30^FDCaixas: <<CAIXAS>>  Peso: <<PESO>> kg  Data: <<DATA>>^FS
^FO40,190^BY3^BCN,100,Y,N,N^FD<<NUMERO>>^FS
^XZ$z$,
$z$^XA^CI28
^FO60,45^A0N,60,60^FDPALLET <<NUMERO>>^FS
^FO60,135^A0N,45,45^FD<<CODIGO_PRODUTO>> - <<DESCRICAO>>^FS
^FO60,210^A0N,45,45^FDCaixas: <<CAIXAS>>  Peso: <<PESO>> kg  Data: <<DATA>>^FS
^FO60,285^BY4^BCN,150,Y,N,N^FD<<NUMERO>>^FS
^XZ$z$,
$z$^XA^CI28
^FO120,90^A0N,120,120^FDPALLET <<NUMERO>>^FS
^FO120,270^A0N,90,90^FD<<CODIGO_PRODUTO>> - <<DESCRICAO>>^FS
^FO120,420^A0N,90,90^FDCaixas: <<CAIXAS>>  Peso: <<PESO>> kg  Data: <<DATA>>^FS
^FO120,570^BY8^BCN,300,Y,N,N^FD<<NUMERO>>^FS
^XZ$z$);

INSERT INTO tavro_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, destino, tipo, sql,
                                  layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi)
VALUES (502, 'Etiqueta Caixa', 1, 1, 'ET', 'C',
$sql$SELECT l.numero_caixa AS NUMERO_CAIXA, p.codigo_produto AS CODIGO_PRODUTO, p.descricao AS DESCRICAO,
       to_char(l.peso, 'FM990D000', 'NLS_NUMERIC_CHARACTERS='',.''') AS PESO,
       to_char(l.data_producao, 'DD/MM/YYYY') AS DATA_PRODUCAO,
       l.numero_caixa || to_char(l.data_producao, 'YYMMDD') || lpad(round(l.peso * 1000)::text, 6, '0') AS CODIGO_BARRAS
  FROM tavro_pcp.lote_entrada l
  JOIN tavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto
 WHERE l.numero_caixa = :NUMERO_CAIXA$sql$,
$z$^XA^CI28
^FO30,30^A0N,30,30^FD<<CODIGO_PRODUTO>> <<DESCRICAO>>^FS
^FO30,75^A0N,40,40^FDPeso liquido: <<PESO>> kg^FS
^FO30,130^A0N,25,25^FDProducao: <<DATA_PRODUCAO>>  Caixa: <<NUMERO_CAIXA>>^FS
^FO30,170^BY2^BCN,80,Y,N,N^FD<<CODIGO_BARRAS>>^FS
^XZ$z$,
$z$^XA^CI28
^FO45,45^A0N,45,45^FD<<CODIGO_PRODUTO>> <<DESCRICAO>>^FS
^FO45,112^A0N,60,60^FDPeso liquido: <<PESO>> kg^FS
^FO45,195^A0N,38,38^FDProducao: <<DATA_PRODUCAO>>  Caixa: <<NUMERO_CAIXA>>^FS
^FO45,255^BY3^BCN,120,Y,N,N^FD<<CODIGO_BARRAS>>^FS
^XZ$z$,
$z$^XA^CI28
^FO90,90^A0N,90,90^FD<<CODIGO_PRODUTO>> <<DESCRICAO>>^FS
^FO90,225^A0N,120,120^FDPeso liquido: <<PESO>> kg^FS
^FO90,390^A0N,75,75^FDProducao: <<DATA_PRODUCAO>>  Caixa: <<NUMERO_CAIXA>>^FS
^FO90,510^BY6^BCN,240,Y,N,N^FD<<CODIGO_BARRAS>>^FS
^XZ$z$);

-- The same box label as a field layout: one record per printer command line.
INSERT INTO tavro_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, destino, tipo, sql)
VALUES (503, 'Etiqueta Caixa (campos)', 1, 0, 'ET', 'C',
$sql$SELECT l.numero_caixa AS NUMERO_CAIXA, p.codigo_produto AS CODIGO_PRODUTO, p.descricao AS DESCRICAO,
       l.peso AS PESO, l.data_producao::timestamp AS DATA_PRODUCAO
  FROM tavro_pcp.lote_entrada l
  JOIN tavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto
 WHERE l.numero_caixa = :NUMERO_CAIXA$sql$);
INSERT INTO tavro_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) VALUES
    (5031, 503, 1, 0), (5032, 503, 2, 1), (5033, 503, 3, 0), (5034, 503, 4, 0), (5035, 503, 5, 0), (5036, 503, 6, 0);
INSERT INTO tavro_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, tipo, formato, tamanho,
                                        conteudo, nome, elimina_espaco_vazio) VALUES
    (50311, 5031, 1, 'C', NULL, NULL, '^XA^CI28', 'inicio', 0),
    (50321, 5032, 1, 'C', NULL, 21, '^FO30,30^A0N,30,30^FD', 'posicao', 0),
    (50322, 5032, 2, 'V', NULL, 5, 'CODIGO_PRODUTO', 'produto', 0),
    (50323, 5032, 3, 'V', NULL, 40, 'DESCRICAO', 'descricao', 1),
    (50324, 5032, 4, 'C', NULL, 3, '^FS', 'fim', 0),
    (50331, 5033, 1, 'C', NULL, NULL, '^FO30,75^A0N,40,40^FDPeso liquido: ', 'posicao', 0),
    (50332, 5033, 2, 'V', '990D000', NULL, 'PESO', 'peso', 1),
    (50333, 5033, 3, 'C', NULL, NULL, ' kg^FS', 'fim', 0),
    (50341, 5034, 1, 'C', NULL, NULL, '^FO30,130^A0N,25,25^FDProducao: ', 'posicao', 0),
    (50342, 5034, 2, 'V', 'DD/MM/YYYY', NULL, 'DATA_PRODUCAO', 'data', 0),
    (50343, 5034, 3, 'C', NULL, NULL, '^FS^FO30,170^BY2^BCN,80,Y,N,N^FD', 'codigo', 0),
    (50344, 5034, 4, 'V', NULL, NULL, 'NUMERO_CAIXA', 'caixa', 0),
    (50345, 5034, 5, 'C', NULL, NULL, '^FS', 'fim', 0),
    (50361, 5036, 1, 'C', NULL, NULL, '^XZ', 'fim', 0);

UPDATE tavro_pcp.parametros SET layout_pallet_homogeneo = 501, imp_etiqueta_montagem_pallet = 1 WHERE codigo_empresa = 1;
