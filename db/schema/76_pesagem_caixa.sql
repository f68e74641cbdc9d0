-- The weighing behind a box, kept for audits: where its weight came from (a scale, a
-- scale file, a standard weight, a typed weight), the scale's raw frame as received,
-- the scale's make and port, the weights as parsed, how stability was reached, and when
-- the reading arrived. One row per box, written with the box and gone with it.
-- Sized for the longest values the station writes: a make's name (40, as the scale
-- models), a device path or a weight file's path (a path of the system, up to 4096),
-- "CARACTERE_E_LEITURAS_IGUAIS".
CREATE TABLE tavro_pcp.lote_entrada_pesagem (
    id_lote_entrada bigint PRIMARY KEY REFERENCES tavro_pcp.lote_entrada ON DELETE CASCADE,
    origem          varchar(30) NOT NULL,
    quadro          bytea,
    marca           varchar(40),
    porta           varchar(4096),
    peso_bruto      numeric(14, 3),
    tara            numeric(14, 3),
    peso_liquido    numeric(14, 3),
    estabilidade    varchar(40),
    leituras_iguais integer,
    data_leitura    timestamp(3),
    data_registro   timestamp(3) NOT NULL DEFAULT clock_timestamp()
);
