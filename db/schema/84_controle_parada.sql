-- Stoppage control of the production output station: categories and reasons of a
-- stoppage, the stoppages of each workstation and the company's idle time.
CREATE TABLE tavro_pcp.categoria_parada (
    id_categoria_parada integer PRIMARY KEY,
    descricao           varchar(100) NOT NULL
);
CREATE TABLE tavro_pcp.categoria_parada_motivo (
    id_categoria_parada_motivo integer PRIMARY KEY,
    id_categoria_parada        integer NOT NULL REFERENCES tavro_pcp.categoria_parada,
    descricao                  varchar(100) NOT NULL
);
CREATE INDEX categoria_parada_motivo_categoria ON tavro_pcp.categoria_parada_motivo (id_categoria_parada);

CREATE TABLE tavro_pcp.controle_parada_producao (
    id_controle_parada_producao bigint PRIMARY KEY,
    id_linha_producao           integer,
    id_tabela_pcp               bigint,
    estacao_trabalho            varchar(60) NOT NULL,
    data_hora_inicio            timestamp(0) NOT NULL,
    operador                    varchar(60),
    origem_parada               integer NOT NULL DEFAULT 1,  -- 1 production output, 0 production entry
    data_hora_final             timestamp(0),                -- null while open
    id_categoria_parada_motivo  integer REFERENCES tavro_pcp.categoria_parada_motivo
);
CREATE SEQUENCE tavro_pcp.sq_controle_parada_producao;
-- At most one open stoppage per workstation (and the lookup of it).
CREATE UNIQUE INDEX controle_parada_producao_aberta
    ON tavro_pcp.controle_parada_producao (estacao_trabalho) WHERE data_hora_final IS NULL;
CREATE INDEX controle_parada_producao_estacao
    ON tavro_pcp.controle_parada_producao (estacao_trabalho, data_hora_inicio);

-- Idle minutes after which a station with work records a stoppage (0 or empty: 30 s).
ALTER TABLE tavro_pcp.parametros ADD COLUMN IF NOT EXISTS tempo_ocioso_ctrl_paradas numeric(8, 2);
-- The name a workstation is shown by.
ALTER TABLE tavro_pcp.parametro_balanca ADD COLUMN IF NOT EXISTS nome_alias varchar(60);
-- The active-order search of a stoppage: boxes of a terminal on an order.
CREATE INDEX IF NOT EXISTS lote_entrada_ordem_terminal_producao
    ON tavro_pcp.lote_entrada (id_tabela_pcp, nome_terminal, data_producao) WHERE id_tabela_pcp IS NOT NULL;
