-- Production lots and slaughter lots at the weighing station: which company, line
-- origin and operation a lot serves and who may use it; the employees' lot rights;
-- the slaughter lots that are the raw material of a production order.

ALTER TABLE tavro_pcp.parametro_lote
    ADD COLUMN IF NOT EXISTS codigo_empresa integer,
    ADD COLUMN IF NOT EXISTS origem         varchar(1),
    ADD COLUMN IF NOT EXISTS amostra        integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS sobra_producao integer DEFAULT 0;
CREATE INDEX IF NOT EXISTS parametro_lote_empresa
    ON tavro_pcp.parametro_lote (codigo_empresa, origem, operacao, numero_lote);

-- The database users allowed to use a lot.
CREATE TABLE IF NOT EXISTS tavro_pcp.parametro_lote_usuario (
    id_parametro_lote numeric(12) NOT NULL REFERENCES tavro_pcp.parametro_lote,
    usuario           varchar(60) NOT NULL,
    PRIMARY KEY (id_parametro_lote, usuario)
);
CREATE INDEX IF NOT EXISTS parametro_lote_usuario_usuario ON tavro_pcp.parametro_lote_usuario (usuario);

-- May change the station's lot; the change needs a password confirmation; may reprint.
ALTER TABLE tavro_rh.funcionario
    ADD COLUMN IF NOT EXISTS permite_alterar_lote_imp_eqta integer NOT NULL DEFAULT 0,
    ADD COLUMN IF NOT EXISTS solicita_senha_altera_lote    integer NOT NULL DEFAULT 0,
    ADD COLUMN IF NOT EXISTS permite_reimpressao_etiquetas integer NOT NULL DEFAULT 0;

-- The number by which the plant knows a slaughter lot.
ALTER TABLE tavro_pec.lote_abate ADD COLUMN IF NOT EXISTS numero_lote varchar(20);

-- The raw material of a production order: its slaughter lots, each with the sequence
-- number the operator types at the station.
CREATE TABLE IF NOT EXISTS tavro_pcp.ordem_producao (
    id_ordem_producao bigint PRIMARY KEY,
    id_tabela_pcp     bigint NOT NULL REFERENCES tavro_pcp.tabela_pcp
);
CREATE INDEX IF NOT EXISTS ordem_producao_tabela ON tavro_pcp.ordem_producao (id_tabela_pcp);
CREATE SEQUENCE IF NOT EXISTS tavro_pcp.sq_ordem_producao_lote;
CREATE TABLE IF NOT EXISTS tavro_pcp.ordem_producao_lote (
    id_ordem_producao_lote bigint PRIMARY KEY DEFAULT nextval('tavro_pcp.sq_ordem_producao_lote'),
    id_ordem_producao      bigint NOT NULL REFERENCES tavro_pcp.ordem_producao,
    id_lote_abate          bigint NOT NULL REFERENCES tavro_pec.lote_abate,
    sequencia              integer NOT NULL
);
CREATE INDEX IF NOT EXISTS ordem_producao_lote_ordem ON tavro_pcp.ordem_producao_lote (id_ordem_producao, sequencia);
