// Reads every command call of the page code and holds it against the core's command table
// (commands/generated/names.ts) and the backlog of commands the core does not have yet
// (commands/pending-commands.txt). The type checker gives each call's argument keys, so a
// spread of an options object is read as the keys it really sends.
import ts from "typescript";

/** The core's commands with their argument keys, as commands/generated/names.ts lists them. */
export type CoreCommands = Readonly<Record<string, Readonly<Record<string, "required" | "optional">>>>;

export interface SourceFile {
  /** Where problems are reported from; also how imports of the file resolve. */
  path: string;
  text: string;
}

export interface ContractInput {
  sources: SourceFile[];
  core: CoreCommands;
  /** The text of the pending list: one command name a line, sorted. */
  pending: string;
}

const senders = new Set(["invoke", "invokePending"]);

// Library and package declarations are parsed once for every check of a run.
const parsed = new Map<string, ts.SourceFile | undefined>();

interface Call {
  where: string;
  sender: string;
  name: string;
  /** Keys of the argument object, each with whether it may be left out; null when unreadable. */
  keys: Map<string, boolean> | null;
}

function mayBeMissing(checker: ts.TypeChecker, prop: ts.Symbol, at: ts.Node): boolean {
  if (prop.flags & ts.SymbolFlags.Optional) return true;
  const type = checker.getTypeOfSymbolAtLocation(prop, at);
  const parts = type.isUnion() ? type.types : [type];
  // JSON leaves out a key whose value is undefined.
  return parts.some((t) => (t.flags & (ts.TypeFlags.Undefined | ts.TypeFlags.Void)) !== 0);
}

function argumentKeys(checker: ts.TypeChecker, arg: ts.Expression): Map<string, boolean> | null {
  const type = checker.getTypeAtLocation(arg);
  const parts = (type.isUnion() ? type.types : [type]).filter((t) => !(t.flags & (ts.TypeFlags.Undefined | ts.TypeFlags.Null)));
  const perPart: Map<string, boolean>[] = [];
  for (const part of parts) {
    if (part.flags & (ts.TypeFlags.Any | ts.TypeFlags.Unknown | ts.TypeFlags.NonPrimitive)) return null;
    if (checker.getIndexInfosOfType(part).length > 0) return null;
    perPart.push(new Map(checker.getPropertiesOfType(part).map((p) => [p.name, mayBeMissing(checker, p, arg)])));
  }
  // Of a union of objects, a key is surely sent only when every one of them sends it.
  const keys = new Map<string, boolean>();
  for (const part of perPart)
    for (const [key, missing] of part) keys.set(key, (keys.get(key) ?? false) || missing || perPart.some((p) => !p.has(key)));
  return keys;
}

function collectCalls(sources: SourceFile[]): { calls: Call[]; problems: string[] } {
  const byPath = new Map(sources.map((s) => [s.path, s.text]));
  const options: ts.CompilerOptions = {
    target: ts.ScriptTarget.ES2022,
    lib: ["lib.es2022.d.ts"],
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    jsx: ts.JsxEmit.ReactJSX,
    strict: true,
    skipLibCheck: true,
    noEmit: true,
    types: [],
  };
  const host = ts.createCompilerHost(options, true);
  const readFile = host.readFile.bind(host);
  const getSourceFile = host.getSourceFile.bind(host);
  host.fileExists = (path) => byPath.has(path) || ts.sys.fileExists(path);
  host.readFile = (path) => byPath.get(path) ?? readFile(path);
  host.getSourceFile = (path, language, onError) => {
    const text = byPath.get(path);
    if (text !== undefined) return ts.createSourceFile(path, text, language, true);
    if (!parsed.has(path)) parsed.set(path, getSourceFile(path, language, onError));
    return parsed.get(path);
  };
  // Argument objects are built from the page's own modules: packages and components are left
  // unread, which keeps the check quick. A value typed by one of them reads as unknown, and
  // its call is reported as unreadable rather than passed.
  host.resolveModuleNameLiterals = (literals, containing, _redirect, resolveOptions) =>
    literals.map((literal) => {
      const found = ts.resolveModuleName(literal.text, containing, resolveOptions, host);
      const file = found.resolvedModule?.resolvedFileName ?? "";
      return file.includes("/node_modules/") || file.endsWith(".tsx") ? { resolvedModule: undefined } : found;
    });
  const program = ts.createProgram([...byPath.keys()], options, host);
  const checker = program.getTypeChecker();

  const calls: Call[] = [];
  const problems: string[] = [];
  for (const { path } of sources) {
    const file = program.getSourceFile(path);
    if (!file) continue;
    const visit = (node: ts.Node): void => {
      if (ts.isCallExpression(node) && ts.isIdentifier(node.expression) && senders.has(node.expression.text)) {
        const where = `${path}:${file.getLineAndCharacterOfPosition(node.getStart(file)).line + 1}`;
        const [nameArg, argsArg] = node.arguments;
        if (!nameArg || !ts.isStringLiteralLike(nameArg)) {
          problems.push(`${where}: the command name is not a literal, so it cannot be checked`);
        } else if (!nameArg.text.startsWith("plugin:")) {
          calls.push({
            where,
            sender: node.expression.text,
            name: nameArg.text,
            keys: argsArg ? argumentKeys(checker, argsArg) : new Map(),
          });
        }
      }
      ts.forEachChild(node, visit);
    };
    visit(file);
  }
  return { calls, problems };
}

function pendingProblems(pending: string): { names: string[]; problems: string[] } {
  const names = pending.split("\n").filter((line) => line.trim() !== "");
  const problems: string[] = [];
  names.forEach((name, i) => {
    if (name !== name.trim()) problems.push(`pending list: "${name}" has spaces around it`);
    if (i > 0 && names[i - 1] >= name)
      problems.push(`pending list: "${name}" comes after "${names[i - 1]}": keep the list sorted, each name once`);
  });
  return { names, problems };
}

/** Every way the page code's command calls and the pending list disagree with the core; empty when they agree. */
export function contractProblems({ sources, core, pending }: ContractInput): string[] {
  const { calls, problems } = collectCalls(sources);
  const list = pendingProblems(pending);
  problems.push(...list.problems);
  const pendingNames = new Set(list.names);
  const called = new Set<string>();

  for (const call of calls) {
    called.add(call.name);
    const keys = Object.hasOwn(core, call.name) ? core[call.name] : undefined;
    if (!keys) {
      if (!pendingNames.has(call.name))
        problems.push(`${call.where}: "${call.name}" is not a command of the core; fix the name or put it on the pending list`);
      continue;
    }
    if (call.sender === "invokePending") {
      problems.push(`${call.where}: "${call.name}" is a command of the core: send it with invoke`);
    }
    if (!call.keys) {
      problems.push(`${call.where}: the arguments of "${call.name}" are not an object of known keys, so they cannot be checked`);
      continue;
    }
    const known = Object.keys(keys).join(", ") || "no keys";
    for (const key of call.keys.keys()) {
      if (!Object.hasOwn(keys, key)) problems.push(`${call.where}: "${call.name}" has no key "${key}" (it reads ${known})`);
    }
    for (const [key, presence] of Object.entries(keys)) {
      if (presence !== "required") continue;
      const missing = call.keys.get(key);
      if (missing === undefined) problems.push(`${call.where}: "${call.name}" needs the key "${key}", which is not sent`);
      else if (missing) problems.push(`${call.where}: "${call.name}" needs the key "${key}", which may be left out here`);
    }
  }

  for (const name of list.names) {
    if (Object.hasOwn(core, name)) problems.push(`pending list: "${name}" is a command of the core now: take it off the list`);
    else if (!called.has(name)) problems.push(`pending list: no page code sends "${name}": take it off the list`);
  }
  return problems;
}
