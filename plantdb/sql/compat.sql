-- Compatibility layer: lets the SQL Server and Oracle statements of the interface run
-- unchanged on PostgreSQL. Runs as the cluster superuser in every template database
-- (base types, casts, extensions and event triggers need that right).
\set ON_ERROR_STOP on
SET client_min_messages = warning;

-- Oracle dialect: TO_DATE, varchar2, nvarchar2 and the DATE-with-time type live in the
-- orafce schema "oracle"; the Oracle-style logins put it before pg_catalog.
CREATE EXTENSION IF NOT EXISTS orafce;

-- ---------------------------------------------------------------------------
-- SQL Server nvarchar(n): a base type built from the internal varchar functions,
-- so that the length in brackets is kept and enforced like varchar's.
-- ---------------------------------------------------------------------------
CREATE TYPE public.nvarchar;

CREATE FUNCTION public.nvarcharin(cstring, oid, integer) RETURNS public.nvarchar
    AS 'varcharin' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION public.nvarcharout(public.nvarchar) RETURNS cstring
    AS 'varcharout' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION public.nvarcharrecv(internal, oid, integer) RETURNS public.nvarchar
    AS 'varcharrecv' LANGUAGE internal STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION public.nvarcharsend(public.nvarchar) RETURNS bytea
    AS 'varcharsend' LANGUAGE internal STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION public.nvarchartypmodin(cstring[]) RETURNS integer
    AS 'varchartypmodin' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION public.nvarchartypmodout(integer) RETURNS cstring
    AS 'varchartypmodout' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;

CREATE TYPE public.nvarchar (
    INPUT = public.nvarcharin,
    OUTPUT = public.nvarcharout,
    RECEIVE = public.nvarcharrecv,
    SEND = public.nvarcharsend,
    TYPMOD_IN = public.nvarchartypmodin,
    TYPMOD_OUT = public.nvarchartypmodout,
    LIKE = varchar,
    CATEGORY = 'S',
    COLLATABLE = true
);

-- Length coercion: nvarchar(n) columns cut or refuse like varchar(n).
CREATE FUNCTION public.nvarchar(public.nvarchar, integer, boolean) RETURNS public.nvarchar
    AS 'varchar' LANGUAGE internal IMMUTABLE STRICT PARALLEL SAFE;
CREATE CAST (public.nvarchar AS public.nvarchar)
    WITH FUNCTION public.nvarchar(public.nvarchar, integer, boolean) AS IMPLICIT;

-- Same representation as text and varchar: binary casts both ways, so comparisons,
-- LIKE, string functions and the text btree operator class (indexes) all apply.
CREATE CAST (public.nvarchar AS text) WITHOUT FUNCTION AS IMPLICIT;
CREATE CAST (text AS public.nvarchar) WITHOUT FUNCTION AS IMPLICIT;
CREATE CAST (public.nvarchar AS varchar) WITHOUT FUNCTION AS IMPLICIT;
CREATE CAST (varchar AS public.nvarchar) WITHOUT FUNCTION AS IMPLICIT;

-- SQL Server datetime and getdate().
CREATE DOMAIN public.datetime AS timestamp without time zone;
CREATE FUNCTION public.getdate() RETURNS timestamp without time zone
    AS 'SELECT localtimestamp' LANGUAGE sql STABLE PARALLEL SAFE;

-- ---------------------------------------------------------------------------
-- Catalogue views. Names come out in upper case, as the production databases
-- report them (SQL Server collations and Oracle's dictionary are upper case there).
-- Only objects of schema public count as user objects.
-- ---------------------------------------------------------------------------

-- The SQL Server catalogue is answered from copies (see the end of this section): these views
-- compute it, in a schema of its own so that they are not user objects themselves.
CREATE SCHEMA plantdb_catalogue;

-- Type names as SQL Server spells them; xtype is the PostgreSQL type oid.
-- 'sysname' shares nvarchar's xtype, as in SQL Server, so joins on xtype list
-- nvarchar columns twice unless the query excludes it.
CREATE VIEW plantdb_catalogue.systypes_live AS
SELECT t.oid::integer AS xtype,
       t.oid::integer AS xusertype,
       CASE
           WHEN t.oid = 'public.nvarchar'::regtype THEN 'nvarchar'
           WHEN t.oid = 'public.datetime'::regtype THEN 'datetime'
           WHEN t.oid = 'pg_catalog.varchar'::regtype THEN 'varchar'
           WHEN t.oid = 'pg_catalog.bpchar'::regtype THEN 'char'
           WHEN t.oid = 'pg_catalog.text'::regtype THEN 'text'
           WHEN t.oid = 'pg_catalog.int2'::regtype THEN 'smallint'
           WHEN t.oid = 'pg_catalog.int4'::regtype THEN 'int'
           WHEN t.oid = 'pg_catalog.int8'::regtype THEN 'bigint'
           WHEN t.oid = 'pg_catalog.float4'::regtype THEN 'real'
           WHEN t.oid = 'pg_catalog.float8'::regtype THEN 'float'
           WHEN t.oid = 'pg_catalog.numeric'::regtype THEN 'numeric'
           WHEN t.oid = 'pg_catalog.bool'::regtype THEN 'bit'
           WHEN t.oid = 'pg_catalog.bytea'::regtype THEN 'varbinary'
           WHEN t.oid = 'pg_catalog.timestamp'::regtype THEN 'datetime2'
           WHEN t.oid = 'pg_catalog.date'::regtype THEN 'date'
           ELSE t.typname::text
       END::varchar(128) AS name,
       t.typlen::smallint AS length
FROM pg_catalog.pg_type t
WHERE t.typtype IN ('b', 'd')
  AND t.typelem = 0
  AND t.typnamespace IN ('pg_catalog'::regnamespace, 'public'::regnamespace, 'oracle'::regnamespace)
UNION ALL
SELECT 'public.nvarchar'::regtype::oid::integer, 'public.nvarchar'::regtype::oid::integer,
       'sysname'::varchar(128), 256::smallint;

-- Column length in bytes, as SQL Server reports it (nvarchar takes two bytes a character).
CREATE FUNCTION public.plantdb_sqlserver_length(typid oid, typmod integer) RETURNS smallint
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT (CASE
        WHEN typid IN ('pg_catalog.varchar'::regtype, 'pg_catalog.bpchar'::regtype,
                       'oracle.varchar2'::regtype)
            THEN CASE WHEN typmod > 4 THEN typmod - 4 ELSE -1 END
        WHEN typid IN ('public.nvarchar'::regtype, 'oracle.nvarchar2'::regtype)
            THEN CASE WHEN typmod > 4 THEN 2 * (typmod - 4) ELSE -1 END
        WHEN typid IN ('pg_catalog.text'::regtype, 'pg_catalog.bytea'::regtype) THEN 16
        WHEN typid = 'public.datetime'::regtype THEN 8
        ELSE (SELECT CASE WHEN typlen > 0 THEN typlen ELSE -1 END FROM pg_catalog.pg_type WHERE oid = typid)
    END)::smallint
$$;

CREATE VIEW plantdb_catalogue.sysobjects_live AS
SELECT c.oid::integer AS id,
       upper(c.relname)::varchar(128) AS name,
       (CASE c.relkind WHEN 'v' THEN 'V' ELSE 'U' END)::char(2) AS xtype,
       (CASE c.relkind WHEN 'v' THEN 'V' ELSE 'U' END)::char(2) AS type,
       0 AS uid
FROM pg_catalog.pg_class c
WHERE c.relnamespace = 'public'::regnamespace
  AND c.relkind IN ('r', 'p', 'v')
  -- the lower-case views over upper-case tables are not separate objects
  AND NOT (c.relkind = 'v' AND EXISTS (
        SELECT 1 FROM pg_catalog.pg_class t
        WHERE t.relnamespace = c.relnamespace AND t.relkind IN ('r', 'p')
          AND t.relname <> c.relname AND upper(t.relname) = upper(c.relname)))
UNION ALL
SELECT p.oid::integer, upper(p.proname)::varchar(128), 'P'::char(2), 'P'::char(2), 0
FROM pg_catalog.pg_proc p
WHERE p.pronamespace = 'public'::regnamespace AND p.prokind = 'f'
  AND p.proname NOT LIKE 'plantdb\_%' AND p.proname NOT LIKE 'nvarchar%';

CREATE VIEW plantdb_catalogue.syscolumns_live AS
SELECT a.attrelid::integer AS id,
       upper(a.attname)::varchar(128) AS name,
       a.atttypid::integer AS xtype,
       a.atttypid::integer AS xusertype,
       public.plantdb_sqlserver_length(a.atttypid, a.atttypmod) AS length,
       a.attnum::smallint AS colid,
       a.attnum::smallint AS colorder,
       (CASE WHEN a.attnotnull THEN 0 ELSE 1 END)::integer AS isnullable
FROM pg_catalog.pg_attribute a
JOIN pg_catalog.pg_class c ON c.oid = a.attrelid
WHERE c.relnamespace = 'public'::regnamespace
  AND c.relkind IN ('r', 'p', 'v')
  AND a.attnum > 0 AND NOT a.attisdropped;

-- Oracle's data dictionary view for the tables of the login's own database.
CREATE VIEW public.user_tab_columns AS
SELECT upper(c.relname)::varchar(128) AS table_name,
       upper(a.attname)::varchar(128) AS column_name,
       (CASE
           WHEN a.atttypid IN ('public.nvarchar'::regtype, 'oracle.nvarchar2'::regtype) THEN 'NVARCHAR2'
           WHEN a.atttypid IN ('pg_catalog.varchar'::regtype, 'oracle.varchar2'::regtype, 'pg_catalog.text'::regtype) THEN 'VARCHAR2'
           WHEN a.atttypid = 'pg_catalog.bpchar'::regtype THEN 'CHAR'
           WHEN a.atttypid IN ('pg_catalog.int2'::regtype, 'pg_catalog.int4'::regtype, 'pg_catalog.int8'::regtype,
                               'pg_catalog.float4'::regtype, 'pg_catalog.float8'::regtype, 'pg_catalog.numeric'::regtype) THEN 'NUMBER'
           WHEN a.atttypid IN ('pg_catalog.timestamp'::regtype, 'pg_catalog.date'::regtype,
                               'public.datetime'::regtype, 'oracle.date'::regtype) THEN 'DATE'
           WHEN a.atttypid = 'pg_catalog.bytea'::regtype THEN 'BLOB'
           ELSE upper(format_type(a.atttypid, NULL))
       END)::varchar(128) AS data_type,
       (CASE
           WHEN a.atttypid IN ('public.nvarchar'::regtype, 'oracle.nvarchar2'::regtype)
               THEN CASE WHEN a.atttypmod > 4 THEN 2 * (a.atttypmod - 4) ELSE 4000 END
           WHEN a.atttypid IN ('pg_catalog.varchar'::regtype, 'oracle.varchar2'::regtype, 'pg_catalog.bpchar'::regtype)
               THEN CASE WHEN a.atttypmod > 4 THEN a.atttypmod - 4 ELSE 4000 END
           WHEN a.atttypid = 'pg_catalog.text'::regtype THEN 4000
           WHEN a.atttypid IN ('pg_catalog.timestamp'::regtype, 'pg_catalog.date'::regtype,
                               'public.datetime'::regtype, 'oracle.date'::regtype) THEN 7
           WHEN a.atttypid = 'pg_catalog.bytea'::regtype THEN 4000
           ELSE 22
       END)::integer AS data_length,
       a.attnum::integer AS column_id,
       (CASE WHEN a.attnotnull THEN 'N' ELSE 'Y' END)::varchar(1) AS nullable
FROM pg_catalog.pg_attribute a
JOIN pg_catalog.pg_class c ON c.oid = a.attrelid
WHERE c.relnamespace = 'public'::regnamespace
  AND c.relkind IN ('r', 'p')
  AND a.attnum > 0 AND NOT a.attisdropped;

-- The SQL Server catalogue as the program reads it: copies of the views above, refreshed at the
-- end of every command that changes a definition. Computed at every query, the views took a new
-- server process 20-50 ms to plan and run (the program asks once per facility and connection),
-- where SQL Server answers its catalogue at once; the copies answer in a few.
CREATE TABLE plantdb_catalogue.systypes AS SELECT * FROM plantdb_catalogue.systypes_live WITH NO DATA;
CREATE TABLE plantdb_catalogue.sysobjects AS SELECT * FROM plantdb_catalogue.sysobjects_live WITH NO DATA;
CREATE TABLE plantdb_catalogue.syscolumns AS SELECT * FROM plantdb_catalogue.syscolumns_live WITH NO DATA;
CREATE INDEX ON plantdb_catalogue.sysobjects (name);
CREATE INDEX ON plantdb_catalogue.syscolumns (id);

CREATE VIEW public.systypes AS SELECT * FROM plantdb_catalogue.systypes;
CREATE VIEW public.sysobjects AS SELECT * FROM plantdb_catalogue.sysobjects;
CREATE VIEW public.syscolumns AS SELECT * FROM plantdb_catalogue.syscolumns;

CREATE FUNCTION plantdb_catalogue.copy() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
BEGIN
    -- One copy at a time: two at once would each keep the rows the other inserted.
    LOCK TABLE plantdb_catalogue.systypes, plantdb_catalogue.sysobjects, plantdb_catalogue.syscolumns
        IN EXCLUSIVE MODE;
    DELETE FROM plantdb_catalogue.systypes;
    INSERT INTO plantdb_catalogue.systypes SELECT * FROM plantdb_catalogue.systypes_live;
    DELETE FROM plantdb_catalogue.sysobjects;
    INSERT INTO plantdb_catalogue.sysobjects SELECT * FROM plantdb_catalogue.sysobjects_live;
    DELETE FROM plantdb_catalogue.syscolumns;
    INSERT INTO plantdb_catalogue.syscolumns SELECT * FROM plantdb_catalogue.syscolumns_live;
END
$$;
REVOKE ALL ON FUNCTION plantdb_catalogue.copy() FROM PUBLIC;

-- Runs as the owner: the command's own user may not write the copies.
CREATE FUNCTION plantdb_catalogue.refresh() RETURNS event_trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
BEGIN
    PERFORM plantdb_catalogue.copy();
END
$$;

GRANT SELECT ON public.systypes, public.sysobjects, public.syscolumns, public.user_tab_columns TO PUBLIC;

-- ---------------------------------------------------------------------------
-- Tables created with quoted upper-case names ("K52907LXN4500") get a view with the
-- lower-case name and lower-case column names, so that unquoted statements (which
-- PostgreSQL folds to lower case) read, insert into and delete from the table.
-- Simple views are updatable, so no rules are needed. Drop such a table with CASCADE.
-- ---------------------------------------------------------------------------
CREATE FUNCTION public.plantdb_upper_table_view() RETURNS event_trigger
LANGUAGE plpgsql AS $$
DECLARE
    r record;
    cols text;
BEGIN
    FOR r IN
        SELECT c.oid, c.relname, n.nspname
        FROM pg_event_trigger_ddl_commands() d
        JOIN pg_catalog.pg_class c ON c.oid = d.objid
        JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
        WHERE d.classid = 'pg_catalog.pg_class'::regclass
          AND d.command_tag = 'CREATE TABLE'
          AND c.relkind IN ('r', 'p')
          AND c.relname <> lower(c.relname)
    LOOP
        IF to_regclass(format('%I.%I', r.nspname, lower(r.relname))) IS NOT NULL THEN
            CONTINUE;
        END IF;
        SELECT string_agg(format('%I AS %I', a.attname, lower(a.attname)), ', ' ORDER BY a.attnum)
          INTO cols
          FROM pg_catalog.pg_attribute a
         WHERE a.attrelid = r.oid AND a.attnum > 0 AND NOT a.attisdropped;
        IF cols IS NULL THEN
            CONTINUE;
        END IF;
        EXECUTE format('CREATE VIEW %I.%I AS SELECT %s FROM %I.%I',
                       r.nspname, lower(r.relname), cols, r.nspname, r.relname);
    END LOOP;
END
$$;

CREATE EVENT TRIGGER plantdb_upper_table_view ON ddl_command_end
    WHEN TAG IN ('CREATE TABLE')
    EXECUTE FUNCTION public.plantdb_upper_table_view();

-- Last of the event triggers (they run in name order), so that the copy sees what the others
-- made of the command.
CREATE EVENT TRIGGER plantdb_zz_catalogue ON ddl_command_end
    EXECUTE FUNCTION plantdb_catalogue.refresh();
SELECT plantdb_catalogue.copy();
