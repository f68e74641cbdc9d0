-- What the station's product entry reads: the barcodes of a product per company and
-- standard, the blocking history of materials, the piece-traceability and
-- production-date rules of slaughter destinations, the user's right to change the
-- print date, industrial containers with their rods, and the product's container,
-- rod tare and pre-weighing settings.

-- Barcodes of a product for a company; "13" marks a GTIN-13.
ALTER TABLE tavro_ven.produto_ean
    ADD COLUMN IF NOT EXISTS codigo_empresa integer,
    ADD COLUMN IF NOT EXISTS padrao         varchar(3);
CREATE INDEX IF NOT EXISTS produto_ean_empresa_padrao
    ON tavro_ven.produto_ean (codigo_empresa, padrao, codigo_ean);

-- Materials are identified by code (without one, by their id); a material is blocked
-- while its latest history entry is of type "B" (a later "L" releases it).
ALTER TABLE tavro_mat.material ADD COLUMN IF NOT EXISTS codigo_material integer;
CREATE TABLE IF NOT EXISTS tavro_mat.historico_bloqueio_material (
    id_historico_bloqueio_material bigserial PRIMARY KEY,
    codigo_material                integer NOT NULL,
    tipo                           varchar(1) NOT NULL CHECK (tipo IN ('B', 'L')),
    data                           timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario                        varchar(60) DEFAULT session_user,
    motivo                         varchar(200)
);
CREATE INDEX IF NOT EXISTS historico_bloqueio_material_codigo
    ON tavro_mat.historico_bloqueio_material (codigo_material, id_historico_bloqueio_material DESC);

-- A destination that demands piece traceability of the boxes, and one whose boxes
-- carry the slaughter date as production date.
ALTER TABLE tavro_pec.destino_abate
    ADD COLUMN IF NOT EXISTS utiliza_controle_peca    integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS data_producao_data_abate integer DEFAULT 0;

-- The user may change the date printed on labels at the station.
ALTER TABLE tavro_rh.funcionario ADD COLUMN IF NOT EXISTS permite_alterar_data_impressa integer DEFAULT 0;

-- Industrial containers: the rods of a hanging product travel in one; its weight is
-- part of the tare.
CREATE TABLE IF NOT EXISTS tavro_pcp.recipiente_industrial (
    id_recipiente_industrial integer PRIMARY KEY,
    codigo                   integer NOT NULL UNIQUE,
    descricao                varchar(80) NOT NULL,
    peso                     numeric(10, 3) NOT NULL DEFAULT 0
);

-- The product hangs on rods in an industrial container; the tare of one rod.
ALTER TABLE tavro_ven.produto
    ADD COLUMN IF NOT EXISTS utiliza_recipiente_industrial integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS tara_vara                     numeric(10, 3) DEFAULT 0;

-- The newest boxes of a product of the day (the container suggested for the next box).
CREATE INDEX IF NOT EXISTS lote_entrada_produto_dia
    ON tavro_pcp.lote_entrada (sequencial_produto, data_producao, id_lote_entrada DESC)
    WHERE id_recipiente_industrial IS NOT NULL;

-- How a line identifies the product to produce: "B" by its barcode (GTIN-13), read by
-- a keyboard or serial reader; anything else by its code.
ALTER TABLE tavro_pcp.linha_producao ALTER COLUMN identifica_produto_produzir DROP DEFAULT;
ALTER TABLE tavro_pcp.linha_producao
    ALTER COLUMN identifica_produto_produzir TYPE varchar(1)
    USING CASE WHEN identifica_produto_produzir = 1 THEN 'B' END;

-- The order of the company's production parameters: its products may be produced at
-- every line (they are offered by the station's product search).
ALTER TABLE tavro_pcp.parametros ADD COLUMN IF NOT EXISTS id_tabela_pcp bigint;
