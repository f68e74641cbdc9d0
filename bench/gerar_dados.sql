-- A large plant history for the benchmarks: :pallets closed pallets of :caixas_por_pallet
-- boxes each, plus 2,000 boxes still free to be scanned (numbers B0000000001...).
-- Applied after db/ with the demo seed; psql variables pallets and caixas_por_pallet.
SET client_min_messages = warning;
-- The benchmarks time the station's own work: no stoppage form comes up on a station
-- left idle between two measurements (the demo switches stoppage control on).
UPDATE tavro_pcp.parametros SET utiliza_controle_paradas = 0;
INSERT INTO tavro_ven.produto (sequencial_produto, codigo_produto, descricao, sequencial_linha, quantidade_caixa_pallet)
SELECT 10000 + n, (10000 + n)::text, 'PRODUTO DE CARGA ' || n, 1, 10 FROM generate_series(1, 200) n;

INSERT INTO tavro_pcp.pallet (id_pallet, tipo, situacao, origem, sequencial_produto, data_abertura, data_encerramento, peso)
SELECT 1000000 + n, 'N', 'E', 'E', 10001 + n % 200, localtimestamp(0) - (n || ' minutes')::interval,
       localtimestamp(0) - (n || ' minutes')::interval, 0
  FROM generate_series(1, :pallets) n;

INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, id_pallet,
                                    expedido, codigo_empresa)
SELECT 10000000 + n, 'H' || lpad(n::text, 10, '0'), DATE '2026-01-01' + (n % 300), 10001 + (n / :caixas_por_pallet) % 200,
       20 + n % 9, 1000000 + 1 + (n - 1) / :caixas_por_pallet, CASE WHEN n % 3 = 0 THEN 1 ELSE 0 END, 1
  FROM generate_series(1, :pallets * :caixas_por_pallet) n;

INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, codigo_empresa)
SELECT 9000000 + n, 'B' || lpad(n::text, 10, '0'), DATE '2026-12-14', 101, 18.5, 1 FROM generate_series(1, 2000) n;

-- A layout for the 23-character benchmark labels: B + 10 digits + 12 more.
INSERT INTO tavro_pcp.parametro_codigo_barras VALUES (90, 23, 'Etiqueta de carga');
INSERT INTO tavro_pcp.item_parametro_codigo_barras VALUES (90, 90, 1, 'NUMERO_CAIXA', 1, 11);

-- A box label that finds its row by the pallet's id (an integer key).
INSERT INTO tavro_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, destino, tipo, sql, layout_etiqueta)
VALUES (91, 'Etiqueta de carga por pallet', 1, 1, 'ET', 'C',
$sql$SELECT lpad(p.id_pallet::text, 8, '0') AS PALLET, pr.codigo_produto AS CODIGO_PRODUTO, pr.descricao AS DESCRICAO,
       p.data_abertura AS ABERTURA
  FROM tavro_pcp.pallet p
  JOIN tavro_ven.produto pr ON pr.sequencial_produto = p.sequencial_produto
 WHERE p.id_pallet = :ID_PALLET$sql$,
$z$^XA^CI28
^FO30,30^A0N,30,30^FDPallet <<PALLET>>  <<CODIGO_PRODUTO>> <<DESCRICAO>>^FS
^FO30,75^A0N,25,25^FDAberto em <<ABERTURA>>^FS
^FO30,120^BY2^BCN,80,Y,N,N^FD<<PALLET>>^FS
^XZ$z$);
ANALYZE;

-- A stored history at the demo's free address: every tenth pallet stands there.
UPDATE tavro_pcp.pallet SET id_endereco_almoxarifado = 1004 WHERE id_pallet % 10 = 0;
ANALYZE;
