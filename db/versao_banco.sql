-- The database's version: one row per migration applied (or, for a database created at
-- a version, recorded by its creation), written only by tavro-db.
CREATE TABLE IF NOT EXISTS tavro.versao_banco (
    versao      integer PRIMARY KEY CHECK (versao > 0),
    nome        varchar(200) NOT NULL,
    modo        varchar(10) NOT NULL CHECK (modo IN ('criacao', 'migracao')),
    programa    varchar(40),
    aplicada_em timestamptz NOT NULL DEFAULT clock_timestamp()
);
