-- Internal labels read piece by piece into a box, and the pre-labels of packed boxes.
--
-- An internal label belongs to one box at most: its barcode is unique, and the box-label
-- issue links only a free label (see the station's box transaction). A pre-label makes
-- at most one box: one automatic-production row with a box per pre-label.
ALTER TABLE tavro_pcp.etiqueta_interna RENAME COLUMN codigo_barras TO codigo_barra;
CREATE UNIQUE INDEX etiqueta_interna_codigo_barra ON tavro_pcp.etiqueta_interna (codigo_barra);

-- Pre-labels: the code printed on a box when it was packed, with its product, pieces and
-- (on some lines) its production order; `amostra` 'S' marks a sample box, released for
-- production once its collection is registered (`data_coleta_amostra`).
CREATE TABLE IF NOT EXISTS tavro_pcp.pre_etiqueta (
    id_pre_etiqueta     numeric(14) PRIMARY KEY,
    id_alfa             varchar(20),
    sequencial_produto  bigint NOT NULL,
    id_linha_producao   integer,
    pecas               integer,
    amostra             varchar(1) DEFAULT 'N',
    data_coleta_amostra timestamp(0),
    id_tabela_pcp       bigint,
    data_criacao        timestamp(0) DEFAULT localtimestamp(0)
);
CREATE INDEX IF NOT EXISTS pre_etiqueta_id_alfa ON tavro_pcp.pre_etiqueta (id_alfa) WHERE id_alfa IS NOT NULL;

CREATE UNIQUE INDEX producao_automatica_pre_etiqueta_caixa ON tavro_pcp.producao_automatica (id_pre_etiqueta)
    WHERE id_pre_etiqueta IS NOT NULL AND id_pre_etiqueta <> 0 AND id_lote_entrada IS NOT NULL;
