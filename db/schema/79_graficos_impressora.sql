-- Graphics that label printers keep in their memory (logos, marks, fonts), grouped in
-- packages; the packages each label layout needs; the log of every file sent.
CREATE TABLE tavro_pcp.pacote_grf (
    id_pacote_grf integer PRIMARY KEY,
    descricao     varchar(100) NOT NULL
);
CREATE TABLE tavro_pcp.arquivos_grf (
    id_arquivos_grf integer PRIMARY KEY,
    id_pacote_grf   integer NOT NULL REFERENCES tavro_pcp.pacote_grf ON DELETE CASCADE,
    nome_arquivo    varchar(100) NOT NULL,
    arquivo         text NOT NULL
);
CREATE INDEX arquivos_grf_pacote ON tavro_pcp.arquivos_grf (id_pacote_grf);
CREATE TABLE tavro_ven.layout_exp_grf (
    id_layout_exp integer NOT NULL REFERENCES tavro_ven.layout_exp ON DELETE CASCADE,
    id_pacote_grf integer NOT NULL REFERENCES tavro_pcp.pacote_grf ON DELETE CASCADE,
    PRIMARY KEY (id_layout_exp, id_pacote_grf)
);
CREATE INDEX layout_exp_grf_pacote ON tavro_ven.layout_exp_grf (id_pacote_grf);
-- The log keeps what was sent even when the file or its package is gone later.
CREATE SEQUENCE tavro_pcp.sq_arquivos_grf_impressao;
CREATE TABLE tavro_pcp.arquivos_grf_impressao (
    id_arquivos_grf_impressao bigint PRIMARY KEY,
    id_arquivos_grf           integer NOT NULL,
    descricao_pacote          varchar(100),
    nome_arquivo              varchar(100) NOT NULL,
    data_impressao            timestamp NOT NULL,
    usuario_impressao         varchar(63) NOT NULL,
    estacao_trabalho          varchar(100),
    porta_impressao           varchar(200)
);
CREATE INDEX arquivos_grf_impressao_data ON tavro_pcp.arquivos_grf_impressao (data_impressao);
-- Layouts of an order item besides its box layouts: reprocessing and pallet labels.
ALTER TABLE tavro_pcp.item_tabela_pcp
    ADD COLUMN IF NOT EXISTS id_layout_exp_reprocesso  integer REFERENCES tavro_ven.layout_exp,
    ADD COLUMN IF NOT EXISTS id_layout_etiqueta_pallet integer REFERENCES tavro_ven.layout_exp;
