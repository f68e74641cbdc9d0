-- From the first release. The weighing of a box: a device or weight file's path (up to
-- 4096) and the longest stability name ("CARACTERE_E_LEITURAS_IGUAIS"); widening keeps
-- every row as it is.
ALTER TABLE tavro_pcp.lote_entrada_pesagem
    ALTER COLUMN porta TYPE varchar(4096),
    ALTER COLUMN estabilidade TYPE varchar(40);

-- The box that closed an order item or an order (so that its reversal opens them again);
-- empty for those closed before. (IF NOT EXISTS: a database made by the source tree
-- between the releases has them already.)
ALTER TABLE tavro_pcp.item_tabela_pcp
    ADD COLUMN IF NOT EXISTS id_lote_entrada_conclusao bigint;
ALTER TABLE tavro_pcp.tabela_pcp
    ADD COLUMN IF NOT EXISTS id_lote_entrada_conclusao bigint;

-- The weight below which the station takes the scale for emptied: the item's minimum box
-- weight, or the product's gross weight less the item's packaging variation (percent).
ALTER TABLE tavro_pcp.item_tabela_pcp
    ADD COLUMN IF NOT EXISTS peso_minimo_caixa             numeric(10, 3),
    ADD COLUMN IF NOT EXISTS percentual_variacao_embalagem numeric(7, 3);
