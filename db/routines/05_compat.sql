-- Functions that stored label layouts rely on (written for the original database):
-- TO_CHAR(number, mask, 'NLS_NUMERIC_CHARACTERS=''dg''') prints the mask's D and G
-- elements with the given decimal and group characters; a mask's literal "." and ","
-- print as they stand. RPAD and TRIM are PostgreSQL's own.
CREATE OR REPLACE FUNCTION public.to_char(p_valor numeric, p_mascara text, p_nls text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    v_chars   text := substring(p_nls FROM '(?i)NLS_NUMERIC_CHARACTERS\s*=\s*''(..)''');
    v_mascara text := coalesce(p_mascara, '');
    v_r       text;
BEGIN
    IF p_valor IS NULL THEN
        RETURN NULL;
    END IF;
    IF v_chars IS NULL OR v_mascara !~* '[DG]' THEN
        RETURN pg_catalog.to_char(p_valor, v_mascara);
    END IF;
    -- D and G become the C locale's "." and ","; these are then given the NLS characters.
    v_r := pg_catalog.to_char(p_valor, regexp_replace(regexp_replace(v_mascara, '[Dd]', 'D', 'g'), '[Gg]', 'G', 'g'));
    RETURN translate(v_r, '.,', v_chars);
END $$;

CREATE OR REPLACE FUNCTION public.to_char(p_valor double precision, p_mascara text, p_nls text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT public.to_char(p_valor::numeric, p_mascara, p_nls)
$$;
