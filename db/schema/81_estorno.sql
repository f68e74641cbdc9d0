-- Reversal of box labels and second copies: the rights of an employee, the order's
-- pallet labels, the workflow switch, and what a reversed box keeps.

-- May print second copies of box labels (1).
ALTER TABLE tavro_rh.funcionario
    ADD COLUMN IF NOT EXISTS permite_impressao_2_via integer NOT NULL DEFAULT 0;
-- The order's boxes go onto pallets that carry their own label.
ALTER TABLE tavro_pcp.tabela_pcp
    ADD COLUMN IF NOT EXISTS imprime_etiqueta_pallet integer NOT NULL DEFAULT 0;
-- Reversals are sent for approval instead of taking effect at once (not 0).
ALTER TABLE tavro.config_tavro
    ADD COLUMN IF NOT EXISTS utiliza_wf_producao integer DEFAULT 0;

-- A reversed box keeps where it was made and the pallet it left.
ALTER TABLE tavro_pcp.lote_entrada_estorno
    ADD COLUMN IF NOT EXISTS id_linha_producao  integer,
    ADD COLUMN IF NOT EXISTS id_item_tabela_pcp bigint,
    ADD COLUMN IF NOT EXISTS nome_terminal      varchar(60),
    ADD COLUMN IF NOT EXISTS data_etiqueta      timestamp,
    ADD COLUMN IF NOT EXISTS id_pallet          bigint,
    ADD COLUMN IF NOT EXISTS id_idioma          integer,
    ADD COLUMN IF NOT EXISTS codigo_empresa     integer;

-- The addressing history of a box outlives the live row: a reversed box moves to
-- lote_entrada_estorno with the same id and its history stays readable.
ALTER TABLE tavro_pcp.enderecamento_caixa DROP CONSTRAINT IF EXISTS enderecamento_caixa_id_lote_entrada_fkey;
-- So does its weighing evidence (a reversed box is still shown with how it was weighed).
ALTER TABLE tavro_pcp.lote_entrada_pesagem DROP CONSTRAINT IF EXISTS lote_entrada_pesagem_id_lote_entrada_fkey;
