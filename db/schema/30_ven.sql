CREATE TABLE tavro_ven.layout_exp (
    id_layout_exp    integer PRIMARY KEY,
    descricao        varchar(100) NOT NULL,
    ativo            integer NOT NULL DEFAULT 1,
    data_utilizacao  timestamp(0)
);
CREATE SEQUENCE tavro_ven.seq_layout_exp;
