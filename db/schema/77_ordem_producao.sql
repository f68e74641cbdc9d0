-- How the station chooses the production order of a product: the item's process and
-- unit, the reprocess slaughter date switch, the order's slaughter date and shift, the
-- company's production-control switch, shifts, product barcodes; indexes of the order
-- searches (by line, by day), of the products still to produce and of the summary of a
-- workstation's boxes of an order.

-- Process of an order item (0 or null: any process), its unit ("P" weight, "U" units,
-- "C" boxes) and whether its labels print the slaughter date of a reprocess.
ALTER TABLE tavro_pcp.item_tabela_pcp
    ADD COLUMN IF NOT EXISTS id_processo                    integer,
    ADD COLUMN IF NOT EXISTS codigo_unidade_medida          varchar(6),
    ADD COLUMN IF NOT EXISTS imprimir_data_abate_reprocesso integer DEFAULT 0;

-- Shifts of the plant: an order bound to a shift is seen by the stations only within it.
CREATE TABLE IF NOT EXISTS tavro_pcp.turno (
    id_turno    integer PRIMARY KEY,
    descricao   varchar(80) NOT NULL,
    hora_inicio time NOT NULL,
    hora_fim    time NOT NULL
);

-- The order's slaughter date (reprocess) and shift.
ALTER TABLE tavro_pcp.tabela_pcp
    ADD COLUMN IF NOT EXISTS data_abate date,
    ADD COLUMN IF NOT EXISTS id_turno   integer REFERENCES tavro_pcp.turno;

-- 1: orders take boxes only while started by production control (a working period in
-- situation A or S without end).
ALTER TABLE tavro_pcp.parametros ADD COLUMN IF NOT EXISTS utiliza_controle_producao integer DEFAULT 0;

-- Barcodes (EAN) of products, as a reader sends them in the product field.
CREATE TABLE IF NOT EXISTS tavro_ven.produto_ean (
    codigo_ean         varchar(20) PRIMARY KEY,
    sequencial_produto bigint NOT NULL REFERENCES tavro_ven.produto
);
CREATE INDEX IF NOT EXISTS produto_ean_produto ON tavro_ven.produto_ean (sequencial_produto);

-- Active orders of a line by scheduled day and priority; items of a product by order.
CREATE INDEX IF NOT EXISTS tabela_pcp_linha_ativa
    ON tavro_pcp.tabela_pcp (id_linha_producao, data_producao, prioridade) WHERE situacao = 'A';
CREATE INDEX IF NOT EXISTS item_tabela_pcp_produto_ativo
    ON tavro_pcp.item_tabela_pcp (sequencial_produto, id_tabela_pcp) WHERE situacao = 'A';
-- The boxes of an order labelled at a workstation, newest first.
CREATE INDEX IF NOT EXISTS lote_entrada_ordem_terminal
    ON tavro_pcp.lote_entrada (id_tabela_pcp, nome_terminal, data_etiqueta DESC) WHERE id_tabela_pcp IS NOT NULL;
