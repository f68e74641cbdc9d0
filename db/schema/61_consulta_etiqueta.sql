-- What the label inquiry reads besides the box: reversed boxes and their reasons,
-- production blocks, shipping and invoicing.

CREATE TABLE tavro_pcp.motivo_estorno (
    id_motivo_estorno integer PRIMARY KEY,
    descricao         varchar(120) NOT NULL
);
-- A box whose production was reversed (the live row is removed).
CREATE TABLE tavro_pcp.lote_entrada_estorno (
    id_lote_entrada     bigint PRIMARY KEY,
    numero_caixa        varchar(30) NOT NULL,
    data_producao       date,
    data_impressa       date,
    data_validade       date,
    sequencial_produto  bigint NOT NULL REFERENCES tavro_ven.produto,
    peso                numeric(14, 3) NOT NULL DEFAULT 0,
    tara_total          numeric(12, 3),
    quantidade          numeric(12, 3),
    id_tabela_pcp       bigint,
    id_parametro_lote   numeric(12),
    codigo_almoxarifado integer,
    codigo_sif          varchar(10),
    data_estorno        timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario_estorno     varchar(60),
    id_motivo_estorno   integer REFERENCES tavro_pcp.motivo_estorno
);
CREATE INDEX lote_entrada_estorno_numero ON tavro_pcp.lote_entrada_estorno (numero_caixa);

CREATE TABLE tavro_pcp.bloqueio_producao (
    id_bloqueio_producao bigserial PRIMARY KEY,
    id_lote_entrada      bigint NOT NULL,
    tipo                 varchar(1) NOT NULL, -- 'B' blocked, 'D' released
    data                 timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario              varchar(60),
    setor_responsavel    varchar(80),
    motivo               varchar(200)
);
CREATE INDEX bloqueio_producao_lote ON tavro_pcp.bloqueio_producao (id_lote_entrada);

CREATE TABLE tavro_ven.pedido (
    id_pedido      bigint PRIMARY KEY,
    codigo_cliente integer REFERENCES tavro_fin.cliente,
    categoria      varchar(60)
);
CREATE TABLE tavro_pcp.expedicao_caixa (
    id_expedicao_caixa bigserial PRIMARY KEY,
    id_lote_entrada    bigint NOT NULL,
    id_pedido          bigint REFERENCES tavro_ven.pedido,
    data               timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario            varchar(60)
);
CREATE INDEX expedicao_caixa_lote ON tavro_pcp.expedicao_caixa (id_lote_entrada);
CREATE TABLE tavro_fis.nota_fiscal (
    id_nota_fiscal bigserial PRIMARY KEY,
    numero         integer NOT NULL,
    serie          varchar(5),
    id_pedido      bigint REFERENCES tavro_ven.pedido,
    data_criacao   timestamp(0) NOT NULL DEFAULT localtimestamp(0)
);
CREATE INDEX nota_fiscal_pedido ON tavro_fis.nota_fiscal (id_pedido);
