-- What the pallet lookups, manual allocation and disassembly read: contracts, lot
-- parameters, storage addresses and production order items.

CREATE TABLE tavro_pcp.contrato (
    id_contrato integer PRIMARY KEY,
    descricao   varchar(120) NOT NULL
);
ALTER TABLE tavro_pcp.pallet ADD COLUMN id_contrato integer REFERENCES tavro_pcp.contrato;

CREATE TABLE tavro_pcp.parametro_lote (
    id_parametro_lote numeric(12) PRIMARY KEY,
    numero_lote       varchar(20) NOT NULL,
    descricao         varchar(80)
);

-- Storage addresses of the cold stores; ALOCADO = 1 while a pallet stands there.
CREATE TABLE tavro_mat.endereco_almoxarifado (
    id_endereco_almoxarifado bigint PRIMARY KEY,
    descricao                varchar(80) NOT NULL,
    id_camara                integer REFERENCES tavro_mat.camara,
    alocado                  integer NOT NULL DEFAULT 0
);

CREATE TABLE tavro_pcp.item_tabela_pcp (
    id_item_tabela_pcp    bigint PRIMARY KEY,
    id_tabela_pcp         bigint NOT NULL REFERENCES tavro_pcp.tabela_pcp,
    sequencial_produto    bigint REFERENCES tavro_ven.produto,
    imprime_data_producao integer DEFAULT 0,
    data_etiqueta         date
);
