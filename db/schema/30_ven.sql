CREATE TABLE tavro_ven.layout_exp (
    id_layout_exp    integer PRIMARY KEY,
    descricao        varchar(100) NOT NULL,
    ativo            integer NOT NULL DEFAULT 1,
    data_utilizacao  timestamp(0)
);
CREATE SEQUENCE tavro_ven.seq_layout_exp;

-- Label layouts: the data query and the printer-language templates per resolution.
ALTER TABLE tavro_ven.layout_exp
    ADD COLUMN sql                    text,
    ADD COLUMN layout_etiqueta        text,
    ADD COLUMN layout_etiqueta_300dpi text,
    ADD COLUMN layout_etiqueta_600dpi text,
    ADD COLUMN novo_layout            integer NOT NULL DEFAULT 0,
    ADD COLUMN destino                varchar(2) DEFAULT 'ET';
