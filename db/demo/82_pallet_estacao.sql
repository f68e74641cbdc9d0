-- The offal line palletises its beef tongue (order 7102): five cartons to a pallet; the
-- fifth carton concludes the pallet, its label (the company's homogeneous pallet layout)
-- follows, and the next pallet opens.
UPDATE tavro_pcp.item_tabela_pcp
   SET imprime_etiqueta_pallet = 1, quantidade_produzida_pallet = 5, unidade_produzida_pallet = 'C'
 WHERE id_item_tabela_pcp = 710201;
