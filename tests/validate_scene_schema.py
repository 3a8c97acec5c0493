#!/usr/bin/python3
"""Checks scene files against the scene file's JSON Schema (draft 2020-12).

    validate_scene_schema.py SCHEMA [--valid PATH...] [--invalid TABLE...]
                             [--reader SOURCE...] [--at-least N]

--valid: scene files, or folders of them (*.json), that must validate;
  together at least N of them (default 1), so that an empty folder fails.
--invalid: JSON files holding a list of {"case": ..., "document": ...};
  every document must fail, so that a schema that admits anything fails too.
--reader: the reader's and writer's sources; every key they read or write
  must be a property of the schema.

The schema itself is checked against the draft's meta-schema, and every
property in it must carry a description. Comments (// and /* */) are
stripped outside strings before a scene file is parsed, as jsoncpp skips
them. Run with Debian's /usr/bin/python3, which has python3-jsonschema.
"""
import argparse
import json
import pathlib
import re
import sys

import jsonschema


def strip_comments(text):
    """The text with // and /* */ comments outside strings replaced by
    spaces (line breaks kept, so that parse errors keep their lines)."""
    out = []
    i = 0
    n = len(text)
    in_string = False
    while i < n:
        c = text[i]
        if in_string:
            out.append(c)
            if c == "\\" and i + 1 < n:
                out.append(text[i + 1])
                i += 2
                continue
            if c == '"':
                in_string = False
            i += 1
        elif c == '"':
            in_string = True
            out.append(c)
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:end]))
            i = end
        else:
            out.append(c)
            i += 1
    return "".join(out)


def load_scene(path):
    return json.loads(strip_comments(path.read_text(encoding="utf-8-sig")))


def properties_of(schema):
    """Every (name, subschema) under a "properties" anywhere in the schema."""
    if isinstance(schema, dict):
        for name, sub in schema.get("properties", {}).items():
            yield name, sub
        for value in schema.values():
            yield from properties_of(value)
    elif isinstance(schema, list):
        for value in schema:
            yield from properties_of(value)


def resolve(schema, sub):
    ref = sub.get("$ref", "")
    if ref.startswith("#/$defs/"):
        return schema["$defs"][ref[len("#/$defs/"):]]
    return {}


# What a branch may say of a property that is described elsewhere (a
# polygon's "x" holds 3 to 8 vertices, a joint's "type" is "revolute").
CONSTRAINTS = {"const", "minItems", "maxItems", "type"}


def check_descriptions(schema):
    occurrences = list(properties_of(schema))
    described = {name for name, sub in occurrences if "description" in sub or "description" in resolve(schema, sub)}
    missing = set()
    for name, sub in occurrences:
        if name in described and ("description" in sub or "description" in resolve(schema, sub)):
            continue
        if not (name in described and set(sub) <= CONSTRAINTS):
            missing.add(name)
    return sorted(missing)


# The keys the reader asks its field readers for (f.number("angle"),
# s.vector("center"), worldFlag("allowSleep"), ...), the keys the writer
# hands its sink (sink.number("jointSpeed"), ...), and the shape keys.
READ_CALL = re.compile(
    r'\b(?:[a-z]\.(?:number|nonNegative|vector|vertices|flag|wideInteger|integer|bits16|text|array|at)'
    r'|sink\.(?:number|vector|vertices|boolean|integer|real|text|commentedInteger|beginObject|beginArray)'
    r'|worldFlag|worldArray)\("([^"]+)"')
SHAPE_ROW = re.compile(r'\{"([a-z]+)", b2Shape::e_')
JOINT_KEYS = re.compile(r'keys\[2\] = \{"([^"]+)", "([^"]+)"\}')


def reader_keys(sources):
    keys = set()
    for source in sources:
        text = pathlib.Path(source).read_text(encoding="utf-8")
        keys.update(READ_CALL.findall(text))
        keys.update(SHAPE_ROW.findall(text))
        for pair in JOINT_KEYS.findall(text):
            keys.update(pair)
    return keys


def scene_files(paths):
    for path in map(pathlib.Path, paths):
        if path.is_dir():
            yield from sorted(path.rglob("*.json"))
        else:
            yield path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("schema")
    parser.add_argument("--valid", nargs="*", default=[])
    parser.add_argument("--invalid", nargs="*", default=[])
    parser.add_argument("--reader", nargs="*", default=[])
    parser.add_argument("--at-least", type=int, default=1)
    args = parser.parse_args()

    schema = json.loads(pathlib.Path(args.schema).read_text(encoding="utf-8"))
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failures = 0

    undescribed = check_descriptions(schema)
    if undescribed:
        print(f"{args.schema}: properties without a description: {', '.join(undescribed)}")
        failures += 1

    if args.reader:
        known = {name for name, _ in properties_of(schema)}
        keys = reader_keys(args.reader)
        if len(keys) < 50:
            print(f"only {len(keys)} keys found in the reader's sources: the scan no longer sees them")
            failures += 1
        for key in sorted(keys - known):
            print(f"{args.schema}: the reader reads \"{key}\", which the schema does not list")
            failures += 1
        if keys <= known:
            print(f"{len(keys)} keys the reader reads or the writer writes, all in the schema")

    count = 0
    for path in scene_files(args.valid):
        count += 1
        try:
            document = load_scene(path)
        except ValueError as e:
            print(f"{path}: not JSON: {e}")
            failures += 1
            continue
        for error in sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path)):
            # "body[3] is not valid under any of the given schemas" says
            # little; the deepest error inside says what is wrong.
            error = jsonschema.exceptions.best_match([error])
            place = "".join(f"[{p}]" if isinstance(p, int) else f".{p}" for p in error.absolute_path)
            print(f"{path}: {place or '(root)'}: {error.message}")
            failures += 1
    print(f"{count} scene files checked against the schema")
    if count < args.at_least:
        print(f"expected at least {args.at_least} scene files")
        failures += 1

    for table in args.invalid:
        cases = json.loads(pathlib.Path(table).read_text(encoding="utf-8"))
        if not cases:
            print(f"{table}: no cases")
            failures += 1
        for case in cases:
            error = jsonschema.exceptions.best_match(validator.iter_errors(case["document"]))
            if error is None:
                print(f"{table}: \"{case['case']}\" validates, but must not")
                failures += 1
            else:
                print(f"refused as it must be: {case['case']}: {error.message}")

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
