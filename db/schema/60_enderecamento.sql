-- Cold-storage addressing: warehouses of the company, addresses with their type and
-- capacity, blocks and their reasons.

ALTER TABLE tavro_mat.camara ADD COLUMN ativo integer NOT NULL DEFAULT 1;

CREATE TABLE tavro_mat.almoxarifado (
    codigo_almoxarifado integer PRIMARY KEY,
    descricao           varchar(80) NOT NULL,
    codigo_empresa      integer NOT NULL
);
CREATE VIEW tavro_mat.v_almoxarifado AS
    SELECT codigo_almoxarifado, descricao, codigo_empresa FROM tavro_mat.almoxarifado;

-- 'U' single (one pallet), 'L' free (no limit), 'C' collective (numero_posicoes pallets).
-- id_destino_abate: the destination market the address is kept for (null = any).
ALTER TABLE tavro_mat.endereco_almoxarifado
    ADD COLUMN busca                     numeric(12),
    ADD COLUMN codigo_almoxarifado       integer REFERENCES tavro_mat.almoxarifado,
    ADD COLUMN ativo                     integer NOT NULL DEFAULT 1,
    ADD COLUMN tipo_endereco             varchar(1) NOT NULL DEFAULT 'U',
    ADD COLUMN numero_posicoes           integer,
    ADD COLUMN permite_misturar_produtos integer NOT NULL DEFAULT 1,
    ADD COLUMN situacao                  varchar(1) NOT NULL DEFAULT 'L',
    ADD COLUMN id_destino_abate          integer;
CREATE INDEX endereco_almoxarifado_busca ON tavro_mat.endereco_almoxarifado (busca);
CREATE INDEX pallet_endereco ON tavro_pcp.pallet (id_endereco_almoxarifado) WHERE id_endereco_almoxarifado IS NOT NULL;

CREATE TABLE tavro_mat.motivo_bloqueio_endereco (
    id_motivo_bloqueio_endereco integer PRIMARY KEY,
    descricao                   varchar(120) NOT NULL
);
CREATE TABLE tavro_mat.historico_bloqueio_endereco (
    id_historico_bloqueio_endereco bigserial PRIMARY KEY,
    id_endereco_almoxarifado       bigint NOT NULL REFERENCES tavro_mat.endereco_almoxarifado,
    tipo                           varchar(1) NOT NULL,
    data                           timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario                        varchar(60),
    observacao                     varchar(400),
    id_motivo_bloqueio_endereco    integer REFERENCES tavro_mat.motivo_bloqueio_endereco
);

ALTER TABLE tavro_pcp.parametros ADD COLUMN informa_camara_enderecamento integer DEFAULT 0;

-- Boxes kept loose in a chamber (not on a pallet): their chamber, address and the
-- history of their addressing.
ALTER TABLE tavro_pcp.lote_entrada
    ADD COLUMN id_camara                   integer REFERENCES tavro_mat.camara,
    ADD COLUMN id_endereco_almoxarifado    bigint REFERENCES tavro_mat.endereco_almoxarifado,
    ADD COLUMN id_requisicao_produto_item  bigint;
CREATE INDEX lote_entrada_camara ON tavro_pcp.lote_entrada (id_camara) WHERE id_camara IS NOT NULL;
CREATE TABLE tavro_pcp.enderecamento_caixa (
    id_enderecamento_caixa   bigserial PRIMARY KEY,
    id_lote_entrada          bigint NOT NULL REFERENCES tavro_pcp.lote_entrada ON DELETE CASCADE,
    id_camara                integer REFERENCES tavro_mat.camara,
    id_endereco_almoxarifado bigint REFERENCES tavro_mat.endereco_almoxarifado,
    data_entrada             timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    data_saida               timestamp(0),
    usuario                  varchar(60) NOT NULL DEFAULT session_user
);
CREATE INDEX enderecamento_caixa_aberto ON tavro_pcp.enderecamento_caixa (id_endereco_almoxarifado, id_camara) WHERE data_saida IS NULL;
CREATE INDEX enderecamento_caixa_lote ON tavro_pcp.enderecamento_caixa (id_lote_entrada);
