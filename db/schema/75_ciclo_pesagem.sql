-- What the weighing station reads to weigh and label a box: the product's packaging
-- and tares, its standard weight, weight limits and shelf life; the order item's tares,
-- lot, dates and layouts; the lot parameter's flags; the company's print-date window.

CREATE TABLE IF NOT EXISTS tavro_ven.embalagem (
    id_embalagem               integer PRIMARY KEY,
    descricao                  varchar(80) NOT NULL,
    peso                       numeric(10, 3) DEFAULT 0,
    utiliza_embalagem_plastica integer DEFAULT 0,
    peso_embalagem_plastica    numeric(10, 3) DEFAULT 0
);

ALTER TABLE tavro_ven.produto
    ADD COLUMN IF NOT EXISTS id_embalagem                integer REFERENCES tavro_ven.embalagem,
    ADD COLUMN IF NOT EXISTS quantidade_embalagem        integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS embalagem_individual        numeric(10, 3) DEFAULT 0,
    ADD COLUMN IF NOT EXISTS embalagem_coletiva          numeric(10, 3) DEFAULT 0,
    ADD COLUMN IF NOT EXISTS peso_liquido                numeric(12, 3),
    ADD COLUMN IF NOT EXISTS peso_bruto                  numeric(12, 3),
    ADD COLUMN IF NOT EXISTS permite_peso_padrao         integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS tipo_peso_padrao            varchar(1),
    ADD COLUMN IF NOT EXISTS variacao_peso_padrao_minimo numeric(12, 3) DEFAULT 0,
    ADD COLUMN IF NOT EXISTS variacao_peso_padrao_maximo numeric(12, 3) DEFAULT 0,
    ADD COLUMN IF NOT EXISTS utiliza_gancheira           integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS tara_gancheira              numeric(10, 3) DEFAULT 0,
    ADD COLUMN IF NOT EXISTS tara_carretilha             numeric(10, 3) DEFAULT 0,
    ADD COLUMN IF NOT EXISTS dias_validade               integer,
    ADD COLUMN IF NOT EXISTS dias_congelamento           integer,
    ADD COLUMN IF NOT EXISTS imprimir_etiqueta_producao  integer DEFAULT 1,
    ADD COLUMN IF NOT EXISTS qtd_minima_pecas            integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS qtd_maxima_pecas            integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS limite_minimo_peso          numeric(12, 3) DEFAULT 0,
    ADD COLUMN IF NOT EXISTS limite_maximo_peso          numeric(12, 3) DEFAULT 0,
    ADD COLUMN IF NOT EXISTS utiliza_pre_pesagem         integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS exige_etiqueta_interna      integer DEFAULT 0;

ALTER TABLE tavro_pcp.item_tabela_pcp
    ADD COLUMN IF NOT EXISTS tara_embalagem           numeric(10, 3),
    ADD COLUMN IF NOT EXISTS tara_ordem_producao      numeric(10, 3),
    ADD COLUMN IF NOT EXISTS id_parametro_lote        numeric(12),
    ADD COLUMN IF NOT EXISTS dias_validade            integer,
    ADD COLUMN IF NOT EXISTS data_validade            date,
    ADD COLUMN IF NOT EXISTS data_abate               date,
    ADD COLUMN IF NOT EXISTS sexo                     varchar(1),
    ADD COLUMN IF NOT EXISTS sequencial_pedido        integer,
    ADD COLUMN IF NOT EXISTS id_layout_exp            integer REFERENCES tavro_ven.layout_exp,
    ADD COLUMN IF NOT EXISTS id_layout_exp_secundario integer REFERENCES tavro_ven.layout_exp,
    ADD COLUMN IF NOT EXISTS id_idioma                integer;

-- Orders whose boxes carry the slaughter lots they came from.
ALTER TABLE tavro_pcp.tabela_pcp ADD COLUMN IF NOT EXISTS lote_abate_etiqueta integer DEFAULT 0;

ALTER TABLE tavro_pcp.parametro_lote
    ADD COLUMN IF NOT EXISTS operacao              varchar(2),
    ADD COLUMN IF NOT EXISTS valida_peso           integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS valida_qtde_peca      integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS retorno_materia_prima integer DEFAULT 0;

ALTER TABLE tavro_pcp.parametros ADD COLUMN IF NOT EXISTS dias_limite_producao integer;

-- An order made from one reception: the reception and its traced item its boxes come from.
ALTER TABLE tavro_pcp.tabela_pcp
    ADD COLUMN IF NOT EXISTS id_recepcao_produto        bigint,
    ADD COLUMN IF NOT EXISTS id_recepcao_item_rastreado bigint;
