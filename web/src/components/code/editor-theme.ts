// The code editor's colours for the light and dark schemes.
import { HighlightStyle, syntaxHighlighting } from "@codemirror/language";
import { EditorView } from "@codemirror/view";
import type { Extension } from "@codemirror/state";
import { tags as t } from "@lezer/highlight";

interface Palette {
  dark: boolean;
  background: string;
  foreground: string;
  caret: string;
  selection: string;
  gutterBackground: string;
  gutterForeground: string;
  activeLine?: string;
  tag: string;
  comment: string;
  className: string;
  variable: string;
  keyword: string;
  string: string;
  name: string;
  atom: string;
  invalid: string;
  heading: string;
  deleted: string;
}

const LIGHT: Palette = {
  dark: false,
  background: "#fff",
  foreground: "#24292e",
  caret: "#24292e",
  selection: "#BBDFFF",
  gutterBackground: "#fff",
  gutterForeground: "#6e7781",
  tag: "#116329",
  comment: "#6a737d",
  className: "#6f42c1",
  variable: "#005cc5",
  keyword: "#d73a49",
  string: "#032f62",
  name: "#22863a",
  atom: "#e36209",
  invalid: "#cb2431",
  heading: "#24292e",
  deleted: "#b31d28",
};

const DARK: Palette = {
  dark: true,
  background: "#0d1117",
  foreground: "#c9d1d9",
  caret: "#c9d1d9",
  selection: "#003d73",
  gutterBackground: "#0d1117",
  gutterForeground: "#6e7681",
  activeLine: "#36334280",
  tag: "#7ee787",
  comment: "#8b949e",
  className: "#d2a8ff",
  variable: "#79c0ff",
  keyword: "#ff7b72",
  string: "#a5d6ff",
  name: "#7ee787",
  atom: "#ffab70",
  invalid: "#f97583",
  heading: "#d2a8ff",
  deleted: "#ffdcd7",
};

function theme(p: Palette): Extension {
  const view = EditorView.theme(
    {
      "&": { backgroundColor: p.background, color: p.foreground },
      ".cm-content": { caretColor: p.caret },
      ".cm-cursor, .cm-dropCursor": { borderLeftColor: p.caret },
      "&.cm-focused .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection": { backgroundColor: p.selection },
      ".cm-selectionMatch": { backgroundColor: p.selection },
      ".cm-gutters": { backgroundColor: p.gutterBackground, color: p.gutterForeground, border: "none" },
      ...(p.activeLine ? { ".cm-activeLine": { backgroundColor: p.activeLine }, ".cm-activeLineGutter": { backgroundColor: p.activeLine } } : {}),
    },
    { dark: p.dark },
  );
  const style = HighlightStyle.define([
    { tag: t.tagName, color: p.tag },
    { tag: [t.comment, t.bracket], color: p.comment },
    { tag: [t.className, t.propertyName], color: p.className },
    { tag: [t.variableName, t.attributeName, t.number, t.operator], color: p.variable },
    { tag: [t.keyword, t.typeName, t.typeOperator], color: p.keyword },
    { tag: [t.string, t.meta, t.regexp], color: p.string },
    { tag: [t.name, t.quote], color: p.name },
    { tag: [t.atom, t.bool, t.special(t.variableName)], color: p.atom },
    { tag: t.invalid, color: p.invalid },
    { tag: [t.heading, t.strong], color: p.heading, fontWeight: "bold" },
    { tag: t.emphasis, fontStyle: "italic" },
    { tag: t.deleted, color: p.deleted },
    { tag: t.link, textDecoration: "underline" },
    { tag: t.strikethrough, textDecoration: "line-through" },
  ]);
  return [view, syntaxHighlighting(style)];
}

export const lightEditorTheme = theme(LIGHT);
export const darkEditorTheme = theme(DARK);
