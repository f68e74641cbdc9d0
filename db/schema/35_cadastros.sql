-- Registers the pallet functions read: product lines and products, clients, sales
-- orders, slaughter destinations, chambers, employees.

CREATE TABLE tavro_ven.linha (
    sequencial_linha integer PRIMARY KEY,
    descricao        varchar(80) NOT NULL,
    origem           varchar(1)
);

CREATE TABLE tavro_ven.produto (
    sequencial_produto      bigint PRIMARY KEY,
    codigo_produto          varchar(20) NOT NULL UNIQUE,
    descricao               varchar(120) NOT NULL,
    sequencial_linha        integer REFERENCES tavro_ven.linha,
    codigo_barras           varchar(30),
    quantidade_caixa_pallet integer,
    ativo                   integer NOT NULL DEFAULT 1
);
CREATE SEQUENCE tavro_ven.sq_produto;

-- Products that may go on a homogeneous pallet of their parent product.
CREATE TABLE tavro_ven.produto_similar_pallet (
    sequencial_produto_pai   bigint NOT NULL REFERENCES tavro_ven.produto,
    sequencial_produto_filho bigint NOT NULL REFERENCES tavro_ven.produto,
    PRIMARY KEY (sequencial_produto_filho, sequencial_produto_pai)
);

CREATE TABLE tavro_fin.cliente (
    codigo_cliente integer PRIMARY KEY,
    razao_social   varchar(120) NOT NULL
);

CREATE TABLE tavro_pec.destino_abate (
    id_destino_abate integer PRIMARY KEY,
    descricao        varchar(80) NOT NULL,
    tipo_destino     varchar(1) NOT NULL DEFAULT 'D',
    ativo            integer
);

CREATE TABLE tavro_ven.ordem_venda (
    id_ordem_venda                bigint PRIMARY KEY,
    descricao                     varchar(120),
    codigo_cliente                integer REFERENCES tavro_fin.cliente,
    id_destino_abate              integer REFERENCES tavro_pec.destino_abate,
    numero_referencia_cliente     varchar(40),
    numero_referencia_frigorifico varchar(40),
    shipping_marks                varchar(200)
);

CREATE TABLE tavro_mat.camara (
    id_camara      integer PRIMARY KEY,
    codigo_camara  integer NOT NULL UNIQUE,
    descricao      varchar(80) NOT NULL,
    numero_camara  integer,
    codigo_empresa integer
);

CREATE TABLE tavro_rh.funcionario (
    id_funcionario              integer PRIMARY KEY,
    nome                        varchar(120) NOT NULL,
    username                    varchar(60) UNIQUE,
    permite_montar_pallet_misto integer NOT NULL DEFAULT 0
);

-- Production orders (the columns the pallet functions join on).
CREATE TABLE tavro_pcp.tabela_pcp (
    id_tabela_pcp  bigint PRIMARY KEY,
    codigo_empresa integer,
    data_producao  date,
    situacao       varchar(1) DEFAULT 'A'
);
