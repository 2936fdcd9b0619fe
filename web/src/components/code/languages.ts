// Syntax modes of the code editor by language name (components/code/file-language.ts names a
// file's language). Loaded with the editor; a name without a mode edits as plain text.
import { StreamLanguage, type StreamParser } from "@codemirror/language";
import { json } from "@codemirror/lang-json";
import { markdown } from "@codemirror/lang-markdown";
import { yaml } from "@codemirror/lang-yaml";
import { c, cpp, csharp, java, kotlin, scala } from "@codemirror/legacy-modes/mode/clike";
import { css, less, sCSS } from "@codemirror/legacy-modes/mode/css";
import { dockerFile } from "@codemirror/legacy-modes/mode/dockerfile";
import { go } from "@codemirror/legacy-modes/mode/go";
import { javascript, typescript } from "@codemirror/legacy-modes/mode/javascript";
import { lua } from "@codemirror/legacy-modes/mode/lua";
import { perl } from "@codemirror/legacy-modes/mode/perl";
import { properties } from "@codemirror/legacy-modes/mode/properties";
import { python } from "@codemirror/legacy-modes/mode/python";
import { r } from "@codemirror/legacy-modes/mode/r";
import { ruby } from "@codemirror/legacy-modes/mode/ruby";
import { rust } from "@codemirror/legacy-modes/mode/rust";
import { shell } from "@codemirror/legacy-modes/mode/shell";
import { standardSQL } from "@codemirror/legacy-modes/mode/sql";
import { swift } from "@codemirror/legacy-modes/mode/swift";
import { html, xml } from "@codemirror/legacy-modes/mode/xml";
import type { Extension } from "@codemirror/state";

const stream = (parser: StreamParser<unknown>) => () => StreamLanguage.define(parser);

const MODES: Record<string, () => Extension> = {
  yaml,
  json,
  markdown,
  javascript: stream(javascript),
  typescript: stream(typescript),
  python: stream(python),
  ruby: stream(ruby),
  rust: stream(rust),
  go: stream(go),
  java: stream(java),
  c: stream(c),
  cpp: stream(cpp),
  csharp: stream(csharp),
  swift: stream(swift),
  kotlin: stream(kotlin),
  scala: stream(scala),
  r: stream(r),
  lua: stream(lua),
  perl: stream(perl),
  shell: stream(shell),
  html: stream(html),
  css: stream(css),
  scss: stream(sCSS),
  less: stream(less),
  xml: stream(xml),
  sql: stream(standardSQL),
  dockerfile: stream(dockerFile),
  ini: stream(properties),
};

export function languageExtension(name: string | undefined): Extension[] {
  const make = name ? MODES[name] : undefined;
  return make ? [make()] : [];
}
