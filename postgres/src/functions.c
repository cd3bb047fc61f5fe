/* SPDX-License-Identifier: MIT */
/* The extension's SQL functions and settings: the C entry layer between
 * PostgreSQL and the engine (conversion_plan.h).
 *
 * PostGIS exports no C interface, so a geometry goes in through its SQL
 * function ST_AsEWKB() and comes back through ST_GeomFromEWKB(), both
 * called here through the function manager, found in the schema of the
 * geometry type our functions are declared with.  Everything the engine
 * reports is raised here, after the C++ side has returned. */
#include "postgres.h"

#include <string.h>

#include "access/htup_details.h"
#include "catalog/pg_authid_d.h"
#include "catalog/pg_type.h"
#include "fmgr.h"
#include "miscadmin.h"
#include "nodes/pg_list.h"
#include "nodes/value.h"
#include "parser/parse_func.h"
#include "utils/acl.h"
#include "utils/array.h"
#include "utils/builtins.h"
#include "utils/guc.h"
#include "utils/lsyscache.h"
#include "utils/memutils.h"
#include "utils/syscache.h"

#include "conversion_plan.h"

PG_MODULE_MAGIC;

void _PG_init(void);
PG_FUNCTION_INFO_V1(tolvex_transform);
PG_FUNCTION_INFO_V1(tolvex_try_transform);

/* tolvex.grids and tolvex.grid_path; every change of either counts up
 * settingsGeneration, so that a call site kept over statements (PL/pgSQL
 * keeps them for a transaction) makes its plan again. */
static char *gridsSetting = NULL;
static char *gridPathSetting = NULL;
static uint64 settingsGeneration = 0;

static void
settingChanged(const char *value, void *extra)
{
	settingsGeneration++;
}

void
_PG_init(void)
{
	DefineCustomStringVariable("tolvex.grids",
							   "Grid files of the datum shift for calls that name none.",
							   "Files separated by ':', in their order of priority; a bare file "
							   "name is looked for in the folders of tolvex.grid_path, then in "
							   "/usr/share/proj.  Empty: /usr/share/proj/BETA2007.gsb.",
							   &gridsSetting, "", PGC_SUSET, 0, NULL, settingChanged, NULL);
	DefineCustomStringVariable("tolvex.grid_path",
							   "Folders in which a grid named by a bare file name is looked for.",
							   "Folders separated by ':', searched in their order before "
							   "/usr/share/proj.",
							   &gridPathSetting, "", PGC_SUSET, 0, NULL, settingChanged, NULL);
	MarkGUCPrefixReserved("tolvex");
}

/* A plan with the arguments, settings and user it was made for. */
typedef struct KeptPlan
{
	struct varlena *target;		/* copies of the arguments; NULL for SQL NULL */
	struct varlena *source;
	struct varlena *grids;
	uint64		generation;
	Oid			user;
	TolvexPlan *plan;			/* NULL: the slot is free */
} KeptPlan;

/* Plans kept by one call site: a column of targets (or sources) takes a
 * few values, row after row in any order, and each would otherwise make
 * its plan again, with a file lookup, whenever it follows another. */
#define PLANS_KEPT 8

/* What one call site (one function call in a query) keeps from row to row
 * in fn_extra: PostGIS's two functions, and the plans. */
typedef struct CallSite
{
	FmgrInfo	asEwkb;			/* ST_AsEWKB(geometry) */
	FmgrInfo	fromEwkb;		/* ST_GeomFromEWKB(bytea) */
	bool		constant[4];	/* argument n is the same in every row (a constant) */
	bytea	   *converted;		/* the last row's EWKB, for ST_GeomFromEWKB() */
	Size		convertedRoom;	/* bytes it holds */
	KeptPlan	plans[PLANS_KEPT];
	int			last;			/* the slot the last row used */
	int			next;			/* the slot a new plan takes, in turn */
	MemoryContextCallback freePlans;
} CallSite;

static void
freeKeptPlan(KeptPlan *kept)
{
	tolvex_plan_free(kept->plan);
	kept->plan = NULL;
	if (kept->target)
		pfree(kept->target);
	if (kept->source)
		pfree(kept->source);
	if (kept->grids)
		pfree(kept->grids);
	kept->target = kept->source = kept->grids = NULL;
}

/* When the call site's memory goes: only the plans live outside it. */
static void
freePlans(void *arg)
{
	CallSite   *site = (CallSite *) arg;
	int			i;

	for (i = 0; i < PLANS_KEPT; i++)
	{
		tolvex_plan_free(site->plans[i].plan);
		site->plans[i].plan = NULL;
	}
}

/* PostGIS's function `name`(argType) in the schema of the geometry type. */
static Oid
postgisFunction(Oid geometryType, const char *name, Oid argType)
{
	HeapTuple	tuple = SearchSysCache1(TYPEOID, ObjectIdGetDatum(geometryType));
	Oid			schema;

	if (!HeapTupleIsValid(tuple))
		elog(ERROR, "cache lookup failed for type %u", geometryType);
	schema = ((Form_pg_type) GETSTRUCT(tuple))->typnamespace;
	ReleaseSysCache(tuple);
	return LookupFuncName(list_make2(makeString(get_namespace_name(schema)),
									 makeString(pstrdup(name))),
						  1, &argType, false);
}

static CallSite *
callSite(FunctionCallInfo fcinfo)
{
	FmgrInfo   *flinfo = fcinfo->flinfo;
	CallSite   *site = (CallSite *) flinfo->fn_extra;
	Oid			geometryType;
	int			n;

	if (site != NULL)
		return site;
	geometryType = get_func_rettype(flinfo->fn_oid);
	site = MemoryContextAllocZero(flinfo->fn_mcxt, sizeof(CallSite));
	fmgr_info_cxt(postgisFunction(geometryType, "st_asewkb", geometryType), &site->asEwkb,
				  flinfo->fn_mcxt);
	fmgr_info_cxt(postgisFunction(geometryType, "st_geomfromewkb", BYTEAOID), &site->fromEwkb,
				  flinfo->fn_mcxt);
	/* A constant argument is compared once, not in every row. */
	for (n = 1; n <= 3; n++)
		site->constant[n] = get_fn_expr_arg_stable(flinfo, n);
	site->freePlans.func = freePlans;
	site->freePlans.arg = site;
	MemoryContextRegisterResetCallback(flinfo->fn_mcxt, &site->freePlans);
	flinfo->fn_extra = site;
	return site;
}

/* Whether `value` (NULL for SQL NULL) is what `kept` holds. */
static bool
sameValue(const struct varlena *value, const struct varlena *kept)
{
	if (value == NULL || kept == NULL)
		return value == kept;
	return VARSIZE_ANY_EXHDR(value) == VARSIZE_ANY_EXHDR(kept) &&
		memcmp(VARDATA_ANY(value), VARDATA_ANY(kept), VARSIZE_ANY_EXHDR(kept)) == 0;
}

/* Whether `kept` was made for this row's arguments, `values` (those that
 * are the same in every row are not compared), and for the settings and
 * user now in force. */
static bool
planFits(const CallSite *site, const KeptPlan *kept, struct varlena *const *values)
{
	return kept->plan != NULL && kept->generation == settingsGeneration &&
		kept->user == GetUserId() &&
		(site->constant[1] || sameValue(values[1], kept->target)) &&
		(site->constant[2] || sameValue(values[2], kept->source)) &&
		(site->constant[3] || sameValue(values[3], kept->grids));
}

static struct varlena *
keptArgument(FunctionCallInfo fcinfo, int n)
{
	struct varlena *value;
	struct varlena *copy;

	if (PG_ARGISNULL(n))
		return NULL;
	value = PG_DETOAST_DATUM_PACKED(PG_GETARG_DATUM(n));
	copy = MemoryContextAlloc(fcinfo->flinfo->fn_mcxt, VARSIZE_ANY(value));
	memcpy(copy, value, VARSIZE_ANY(value));
	return copy;
}

static int
sqlState(TolvexOutcome outcome)
{
	switch (outcome)
	{
		case TOLVEX_POINT_FAILED:
			return ERRCODE_DATA_EXCEPTION;
		case TOLVEX_BAD_ARGUMENT:
		case TOLVEX_NO_SOURCE:
		case TOLVEX_UNKNOWN_SRID:
		case TOLVEX_OTHER_SYSTEM:
		case TOLVEX_GRID_MISFIT:
			return ERRCODE_INVALID_PARAMETER_VALUE;
		case TOLVEX_MALFORMED:
			return ERRCODE_INVALID_BINARY_REPRESENTATION;
		case TOLVEX_GRID_MISSING:
			return ERRCODE_UNDEFINED_FILE;
		case TOLVEX_GRID_UNREADABLE:
			return ERRCODE_IO_ERROR;
		case TOLVEX_GRID_DAMAGED:
			return ERRCODE_DATA_CORRUPTED;
		case TOLVEX_OUT_OF_MEMORY:
			return ERRCODE_OUT_OF_MEMORY;
		default:
			return ERRCODE_INTERNAL_ERROR;
	}
}

static void
raiseReport(const TolvexReport *report)
{
	ereport(ERROR,
			(errcode(sqlState(report->outcome)),
			 errmsg("%s", report->message),
			 report->outcome == TOLVEX_POINT_FAILED ?
			 errdetail("Points count from 0 over every part and ring of the geometry, "
					   "a ring's closing point included.") : 0,
			 report->hint[0] != '\0' ? errhint("%s", report->hint) : 0));
}

/* The call's grid names, checked: NULL for none named. */
static const char **
gridNames(FunctionCallInfo fcinfo, int *count)
{
	ArrayType  *array = PG_GETARG_ARRAYTYPE_P(3);
	Datum	   *values;
	bool	   *nulls;
	const char **names;
	int			i;

	if (ARR_NDIM(array) > 1)
		ereport(ERROR,
				(errcode(ERRCODE_ARRAY_SUBSCRIPT_ERROR),
				 errmsg("grids must be a one-dimensional array of file names")));
	deconstruct_array(array, TEXTOID, -1, false, TYPALIGN_INT, &values, &nulls, count);
	if (*count == 0)
		ereport(ERROR,
				(errcode(ERRCODE_INVALID_PARAMETER_VALUE),
				 errmsg("grids is empty: name at least one grid file")));
	names = palloc(sizeof(char *) * *count);
	for (i = 0; i < *count; i++)
	{
		if (nulls[i])
			ereport(ERROR,
					(errcode(ERRCODE_NULL_VALUE_NOT_ALLOWED),
					 errmsg("grid %d of grids is NULL", i + 1)));
		names[i] = text_to_cstring(DatumGetTextPP(values[i]));
		if (names[i][0] == '\0')
			ereport(ERROR,
					(errcode(ERRCODE_INVALID_PARAMETER_VALUE),
					 errmsg("grid %d of grids is an empty name", i + 1)));
		/* Reading a file the server can reach is a privilege (as for
		 * pg_read_file()); the folders the settings name, which only a
		 * superuser sets, are open to every caller by file name. */
		if (strchr(names[i], '/') != NULL &&
			!has_privs_of_role(GetUserId(), ROLE_PG_READ_SERVER_FILES))
			ereport(ERROR,
					(errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
					 errmsg("permission denied to read grid file \"%s\"", names[i]),
					 errdetail("Only roles with the privileges of the \"pg_read_server_files\" "
							   "role may name a grid file by its path."),
					 errhint("Name a grid file of /usr/share/proj or of tolvex.grid_path by its "
							 "file name alone.")));
	}
	return names;
}

static void
makePlan(KeptPlan *kept, FunctionCallInfo fcinfo)
{
	TolvexPlanRequest request;
	TolvexReport report;
	TolvexPlan *plan;
	int			count = 0;

	request.target = text_to_cstring(PG_GETARG_TEXT_PP(1));
	request.source = PG_ARGISNULL(2) ? NULL : text_to_cstring(PG_GETARG_TEXT_PP(2));
	request.grids = PG_ARGISNULL(3) ? NULL : gridNames(fcinfo, &count);
	request.gridCount = (size_t) count;
	request.defaultGrids = gridsSetting ? gridsSetting : "";
	request.gridFolders = gridPathSetting ? gridPathSetting : "";

	/* The slot's old plan goes first: nothing below may leave it holding
	 * a plan for other arguments. */
	freeKeptPlan(kept);
	plan = tolvex_plan_create(&request, &report);
	if (plan == NULL)
		raiseReport(&report);
	kept->plan = plan;
	kept->target = keptArgument(fcinfo, 1);
	kept->source = keptArgument(fcinfo, 2);
	kept->grids = keptArgument(fcinfo, 3);
	kept->generation = settingsGeneration;
	kept->user = GetUserId();
}

/* The plan for this row's arguments: the last row's, another kept one, or
 * a new one in the next slot. */
static TolvexPlan *
planFor(CallSite *site, FunctionCallInfo fcinfo)
{
	struct varlena *values[4] = {NULL, NULL, NULL, NULL};
	int			n;
	int			i;

	for (n = 1; n <= 3; n++)
		if (!site->constant[n] && !PG_ARGISNULL(n))
			values[n] = PG_DETOAST_DATUM_PACKED(PG_GETARG_DATUM(n));
	if (planFits(site, &site->plans[site->last], values))
		return site->plans[site->last].plan;
	for (i = 0; i < PLANS_KEPT; i++)
	{
		if (planFits(site, &site->plans[i], values))
		{
			site->last = i;
			return site->plans[i].plan;
		}
	}
	i = site->next;
	site->next = (i + 1) % PLANS_KEPT;
	makePlan(&site->plans[i], fcinfo);
	site->last = i;
	return site->plans[i].plan;
}

static Datum
transformGeometry(FunctionCallInfo fcinfo, bool nullOnFailedPoint)
{
	CallSite   *site;
	TolvexPlan *plan;
	bytea	   *ewkb;
	const unsigned char *result = NULL;
	size_t		resultSize = 0;
	TolvexReport report;
	Datum		geometry;

	if (PG_ARGISNULL(0) || PG_ARGISNULL(1))
		PG_RETURN_NULL();
	site = callSite(fcinfo);
	plan = planFor(site, fcinfo);

	ewkb = DatumGetByteaPP(FunctionCall1(&site->asEwkb, PG_GETARG_DATUM(0)));
	if (tolvex_plan_transform(plan, (const unsigned char *) VARDATA_ANY(ewkb),
							  VARSIZE_ANY_EXHDR(ewkb), &result, &resultSize,
							  &report) != TOLVEX_TRANSFORMED)
	{
		if (nullOnFailedPoint && report.outcome == TOLVEX_POINT_FAILED)
		{
			pfree(ewkb);
			PG_RETURN_NULL();
		}
		raiseReport(&report);
	}
	pfree(ewkb);
	/* One buffer for every row: ST_GeomFromEWKB() only reads it. */
	if (site->convertedRoom < VARHDRSZ + resultSize)
	{
		if (site->converted)
			pfree(site->converted);
		site->convertedRoom = Max(VARHDRSZ + resultSize, 64);
		site->converted = MemoryContextAlloc(fcinfo->flinfo->fn_mcxt, site->convertedRoom);
	}
	SET_VARSIZE(site->converted, VARHDRSZ + resultSize);
	memcpy(VARDATA(site->converted), result, resultSize);
	geometry = FunctionCall1(&site->fromEwkb, PointerGetDatum(site->converted));
	PG_RETURN_DATUM(geometry);
}

Datum
tolvex_transform(PG_FUNCTION_ARGS)
{
	return transformGeometry(fcinfo, false);
}

Datum
tolvex_try_transform(PG_FUNCTION_ARGS)
{
	return transformGeometry(fcinfo, true);
}
