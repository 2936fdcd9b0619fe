// The code editor itself; kept out of the first load of the main window.
import { useEffect, useRef } from "react";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { foldGutter, indentOnInput, bracketMatching } from "@codemirror/language";
import { Compartment, EditorState, type Extension } from "@codemirror/state";
import { EditorView, highlightActiveLine, highlightActiveLineGutter, keymap, lineNumbers, placeholder as placeholderExt } from "@codemirror/view";
import { useTheme } from "../../themes/theme-provider";
import { darkEditorTheme, lightEditorTheme } from "./editor-theme";
import type { CodeEditorProps } from "./code-editor";
import { languageExtension } from "./languages";

export default function CodeEditorImpl({
  value,
  onChange,
  readOnly = false,
  placeholder,
  className,
  extensions = [],
  language,
  wrap = false,
  fontSize = 12,
  onSave,
}: CodeEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const themeSlot = useRef(new Compartment());
  const readOnlySlot = useRef(new Compartment());
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const onSaveRef = useRef(onSave);
  onSaveRef.current = onSave;
  const { resolvedTheme } = useTheme();

  useEffect(() => {
    const base: Extension[] = [
      lineNumbers(),
      foldGutter(),
      highlightActiveLine(),
      highlightActiveLineGutter(),
      indentOnInput(),
      bracketMatching(),
      history(),
      keymap.of([
        { key: "Mod-s", preventDefault: true, run: () => (onSaveRef.current ? (onSaveRef.current(), true) : false) },
        ...defaultKeymap,
        ...historyKeymap,
        indentWithTab,
      ]),
      EditorView.updateListener.of((u) => u.docChanged && onChangeRef.current?.(u.state.doc.toString())),
      EditorView.theme({ "&": { height: "100%", fontSize: `${fontSize}px` }, ".cm-scroller": { fontFamily: "var(--font-mono)", overflow: "auto" } }),
      ...(wrap ? [EditorView.lineWrapping] : []),
      themeSlot.current.of(resolvedTheme === "dark" ? darkEditorTheme : lightEditorTheme),
      readOnlySlot.current.of([EditorState.readOnly.of(readOnly), EditorView.editable.of(!readOnly)]),
      ...languageExtension(language),
      ...(placeholder ? [placeholderExt(placeholder)] : []),
      ...extensions,
    ];
    view.current = new EditorView({ state: EditorState.create({ doc: value, extensions: base }), parent: host.current as HTMLDivElement });
    return () => view.current?.destroy();
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    view.current?.dispatch({ effects: themeSlot.current.reconfigure(resolvedTheme === "dark" ? darkEditorTheme : lightEditorTheme) });
  }, [resolvedTheme]);

  useEffect(() => {
    view.current?.dispatch({ effects: readOnlySlot.current.reconfigure([EditorState.readOnly.of(readOnly), EditorView.editable.of(!readOnly)]) });
  }, [readOnly]);

  useEffect(() => {
    const v = view.current;
    if (v && v.state.doc.toString() !== value) v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: value } });
  }, [value]);

  return <div ref={host} className={className ?? "h-full min-h-0 overflow-hidden rounded-md border"} />;
}
