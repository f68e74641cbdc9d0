-- Order items and orders closed by a box: the box that closed them is kept, so that its
-- reversal can open them again (an item or order closed by hand keeps no box).
ALTER TABLE tavro_pcp.item_tabela_pcp
    ADD COLUMN IF NOT EXISTS id_lote_entrada_conclusao bigint;
ALTER TABLE tavro_pcp.tabela_pcp
    ADD COLUMN IF NOT EXISTS id_lote_entrada_conclusao bigint;

-- The weight below which the station takes the scale for emptied (the next box is a
-- new box): the item's minimum box weight, or the product's gross weight less the
-- item's packaging variation (percent).
ALTER TABLE tavro_pcp.item_tabela_pcp
    ADD COLUMN IF NOT EXISTS peso_minimo_caixa             numeric(10, 3),
    ADD COLUMN IF NOT EXISTS percentual_variacao_embalagem numeric(7, 3);
