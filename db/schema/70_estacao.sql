-- The production output station's login: production lines with their switches, the
-- processes of a line, the users linked to lines, the label rights of an employee,
-- reversal rights, production locations and the active production orders of a line.
-- Users are compared by their login name (session_user), in upper case as stored.

-- Label rights of an employee by line type (1 = may issue labels of that type).
ALTER TABLE tavro_rh.funcionario
    ADD COLUMN IF NOT EXISTS imprimir_etiqueta_desossa    integer NOT NULL DEFAULT 0,
    ADD COLUMN IF NOT EXISTS imprimir_etiqueta_miudos     integer NOT NULL DEFAULT 0,
    ADD COLUMN IF NOT EXISTS imprimir_etiqueta_tendal     integer NOT NULL DEFAULT 0,
    ADD COLUMN IF NOT EXISTS imprimir_etiqueta_embutidos  integer NOT NULL DEFAULT 0,
    ADD COLUMN IF NOT EXISTS imprimir_etiq_industrializado integer NOT NULL DEFAULT 0;

-- The switches of a line that the station reads.
ALTER TABLE tavro_pcp.linha_producao
    ADD COLUMN IF NOT EXISTS ativa                          integer NOT NULL DEFAULT 1,
    ADD COLUMN IF NOT EXISTS desativar_controle_pc_produz   integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS permite_selecionar_op          integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS lote_abate_etiqueta_op_destino integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS informar_qtde_pecas            integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS possui_etapas_producao         integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS localiza_op_said_prod_codbarra integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS identifica_produto_produzir    integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS permite_alt_dt_impres_sd_prd   integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS id_layout_etq_entrada_desossa  integer,
    ADD COLUMN IF NOT EXISTS utiliza_esteira_automatizada   integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS obriga_ordem_recebimento_op    integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS utiliza_pre_etq_quantidade     integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS pre_etiqueta_saida_producao    integer,
    ADD COLUMN IF NOT EXISTS fornecedor_esteira_automat     varchar(40),
    ADD COLUMN IF NOT EXISTS pre_etiqueta_idalfanumerico    integer,
    ADD COLUMN IF NOT EXISTS pre_etiqueta_id_tabela_pcp     integer,
    ADD COLUMN IF NOT EXISTS confirmar_pecas_secundaria     integer;
CREATE INDEX IF NOT EXISTS linha_producao_empresa ON tavro_pcp.linha_producao (codigo_empresa, tipo_processo);

-- Users allowed to work on a line.
CREATE TABLE tavro_pcp.usuario_linha_producao (
    usuario           varchar(60) NOT NULL,
    id_linha_producao integer NOT NULL REFERENCES tavro_pcp.linha_producao,
    PRIMARY KEY (usuario, id_linha_producao)
);
CREATE INDEX usuario_linha_producao_linha ON tavro_pcp.usuario_linha_producao (id_linha_producao);

-- Processes (production stages) and the processes of each line in their order.
CREATE TABLE tavro_pcp.processo (
    id_processo        integer PRIMARY KEY,
    descricao_processo varchar(80) NOT NULL
);
CREATE TABLE tavro_pcp.linha_producao_processo (
    id_linha_producao_processo integer PRIMARY KEY,
    id_linha_producao          integer NOT NULL REFERENCES tavro_pcp.linha_producao,
    id_processo                integer NOT NULL REFERENCES tavro_pcp.processo,
    sequencia                  integer NOT NULL DEFAULT 0,
    pesagem_entrada            varchar(1) DEFAULT 'M',
    pesagem_saida              varchar(1) DEFAULT 'M',
    agrupar                    integer DEFAULT 0,
    imprimir_etiqueta          integer DEFAULT 1,
    codigo_almoxarifado        integer
);
CREATE INDEX linha_producao_processo_linha
    ON tavro_pcp.linha_producao_processo (id_linha_producao, pesagem_saida, sequencia);
CREATE INDEX linha_producao_processo_processo ON tavro_pcp.linha_producao_processo (id_processo);

-- Who may reverse labels: "T" any label, "U" only the last one.
CREATE TABLE tavro_pcp.parametro_usuario_estorno (
    codigo_empresa         integer NOT NULL REFERENCES tavro_fis.empresa,
    usuario                varchar(60) NOT NULL,
    tipo_permissao_estorno varchar(1),
    forma_leitura          varchar(1),
    PRIMARY KEY (codigo_empresa, usuario)
);
CREATE INDEX parametro_usuario_estorno_usuario
    ON tavro_pcp.parametro_usuario_estorno (upper(usuario), codigo_empresa);

-- Production locations: a company may work by location (producao_por_local = 1);
-- each user then belongs to a location through the company's parameters.
ALTER TABLE tavro_pcp.parametros
    ADD COLUMN IF NOT EXISTS producao_por_local integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS id_parametros integer GENERATED ALWAYS AS (codigo_empresa) STORED;
CREATE UNIQUE INDEX IF NOT EXISTS parametros_id ON tavro_pcp.parametros (id_parametros);
CREATE TABLE tavro_pcp.local_producao (
    id_local_producao integer PRIMARY KEY,
    descricao         varchar(80) NOT NULL
);
CREATE TABLE tavro_pcp.local_producao_usuario (
    id_parametros     integer NOT NULL,
    id_local_producao integer NOT NULL REFERENCES tavro_pcp.local_producao,
    usuario           varchar(60) NOT NULL,
    PRIMARY KEY (id_parametros, id_local_producao, usuario)
);
CREATE INDEX local_producao_usuario_usuario
    ON tavro_pcp.local_producao_usuario (upper(usuario), id_parametros, id_local_producao);

-- Production orders of a line and their working periods: an order is active on its
-- line while it is not closed and a period in situation A or S has no end.
ALTER TABLE tavro_pcp.tabela_pcp
    ADD COLUMN IF NOT EXISTS id_linha_producao integer,
    ADD COLUMN IF NOT EXISTS data_encerramento timestamp(0);
CREATE INDEX IF NOT EXISTS tabela_pcp_linha_aberta
    ON tavro_pcp.tabela_pcp (id_linha_producao) WHERE data_encerramento IS NULL;
CREATE TABLE tavro_pcp.historico_horas_tabela_pcp (
    id_historico_horas_tabela_pcp bigint PRIMARY KEY,
    id_tabela_pcp                 bigint NOT NULL REFERENCES tavro_pcp.tabela_pcp,
    situacao                      varchar(1) NOT NULL,
    data_inicio                   timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    data_fim                      timestamp(0)
);
CREATE INDEX historico_horas_tabela_pcp_aberto
    ON tavro_pcp.historico_horas_tabela_pcp (id_tabela_pcp, situacao) WHERE data_fim IS NULL;

-- The scale file the station may read (empty: no scale switch on the station).
ALTER TABLE tavro.config_tavro ADD COLUMN IF NOT EXISTS arquivo_balanca varchar(255);

-- The station's set-up: the company's production parameters it reads (movement types
-- of production, reprocess and reclassification; the production day; automatic
-- weighing per line type; shelves; tares; stoppages; reversal and second-copy rules).
ALTER TABLE tavro_pcp.parametros
    ADD COLUMN IF NOT EXISTS producao                      integer,
    ADD COLUMN IF NOT EXISTS reprocessamento               integer,
    ADD COLUMN IF NOT EXISTS reclassificacao               integer,
    ADD COLUMN IF NOT EXISTS hora_inicio_dia               varchar(5) DEFAULT '00:00',
    ADD COLUMN IF NOT EXISTS informar_layout_reprocesso    integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS impressao_automatica_producao integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS impressao_automatica_miudos   integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS impressao_automatica_tendal   integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS utiliza_estocagem_producao    integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS utiliza_estocagem_miudos      integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS tara_carretilha               numeric(10, 3) DEFAULT 0,
    ADD COLUMN IF NOT EXISTS tara_gancheira                numeric(10, 3) DEFAULT 0,
    ADD COLUMN IF NOT EXISTS utiliza_controle_paradas      integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS id_motivo_estorno             integer,
    ADD COLUMN IF NOT EXISTS limite_tempo_estorno_etiqueta integer DEFAULT 5,
    ADD COLUMN IF NOT EXISTS utiliza_coleta_amostra_lote   integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS confirmar_produto_saida_prod  integer DEFAULT 0;

-- Stock movement types and their species (production, reprocess, reclassification).
CREATE TABLE IF NOT EXISTS tavro_mat.tipo_movimentacao (
    codigo_tipo_movimentacao integer PRIMARY KEY,
    descricao                varchar(80) NOT NULL,
    codigo_especie           varchar(5)
);

-- Employees who weigh with a standard weight, and who may watch and set up the scale.
ALTER TABLE tavro_rh.funcionario
    ADD COLUMN IF NOT EXISTS utiliza_peso_padrao         integer NOT NULL DEFAULT 0,
    ADD COLUMN IF NOT EXISTS administra_balanca          integer NOT NULL DEFAULT 0;
CREATE INDEX IF NOT EXISTS funcionario_username_upper ON tavro_rh.funcionario (upper(username));

-- The inspection number printed with the company.
ALTER TABLE tavro_fis.empresa ADD COLUMN IF NOT EXISTS sif varchar(10);

-- Scales of a workstation: the model's routine, and one index per lookup of the
-- station (by workstation and company; by port).
CREATE INDEX IF NOT EXISTS parametro_balanca_item_porta
    ON tavro_pcp.parametro_balanca_item (id_parametro_balanca, porta, id_parametro_balanca_item);

-- Workstations of a line's process and the products each one makes ("S": output).
CREATE TABLE IF NOT EXISTS tavro_pcp.linha_producao_proc_terminal (
    id_linha_producao_proc_terminal integer PRIMARY KEY,
    id_linha_producao_processo      integer NOT NULL REFERENCES tavro_pcp.linha_producao_processo,
    id_parametro_balanca            integer NOT NULL REFERENCES tavro_pcp.parametro_balanca,
    tipo                            varchar(1) NOT NULL DEFAULT 'S'
);
CREATE INDEX IF NOT EXISTS linha_producao_proc_terminal_balanca
    ON tavro_pcp.linha_producao_proc_terminal (id_parametro_balanca, tipo);
CREATE TABLE IF NOT EXISTS tavro_pcp.linha_proc_terminal_produto (
    id_linha_producao_proc_terminal integer NOT NULL REFERENCES tavro_pcp.linha_producao_proc_terminal,
    sequencial_produto              bigint NOT NULL REFERENCES tavro_ven.produto,
    PRIMARY KEY (id_linha_producao_proc_terminal, sequencial_produto)
);

-- Orders and their items as the station lists them: description, operation and
-- priority of the order; situation and production priority of each item.
ALTER TABLE tavro_pcp.tabela_pcp
    ADD COLUMN IF NOT EXISTS descricao  varchar(120),
    ADD COLUMN IF NOT EXISTS operacao   varchar(2) DEFAULT 'P',
    ADD COLUMN IF NOT EXISTS prioridade integer DEFAULT 0;
ALTER TABLE tavro_pcp.item_tabela_pcp
    ADD COLUMN IF NOT EXISTS situacao            varchar(1) DEFAULT 'A',
    ADD COLUMN IF NOT EXISTS prioridade_producao integer DEFAULT 0;
CREATE INDEX IF NOT EXISTS item_tabela_pcp_ordem_produto
    ON tavro_pcp.item_tabela_pcp (id_tabela_pcp, sequencial_produto);

-- Slaughter destinations that demand the slaughter lots of each box, and the
-- domestic-market destination used when a sales order names none.
ALTER TABLE tavro_pec.destino_abate
    ADD COLUMN IF NOT EXISTS lote_abate_testeira integer DEFAULT 0,
    ADD COLUMN IF NOT EXISTS mercado_interno     integer DEFAULT 0;

-- Installation settings the station reads: yield control in production, and whether a
-- label may print the slaughter date.
ALTER TABLE tavro.config_tavro
    ADD COLUMN IF NOT EXISTS utiliza_rendimento            integer,
    ADD COLUMN IF NOT EXISTS permite_data_abate_impres_etq integer DEFAULT 0;
CREATE INDEX IF NOT EXISTS destino_abate_mercado ON tavro_pec.destino_abate (mercado_interno, tipo_destino);
