// The code editor and its YAML and JSON forms; the editor arrives on first use.
import { lazy, Suspense } from "react";
import type { Extension } from "@codemirror/state";
import { cn } from "../../lib/utils";

export interface CodeEditorProps {
  value: string;
  onChange?(value: string): void;
  readOnly?: boolean;
  placeholder?: string;
  className?: string;
  extensions?: Extension[];
  /** A language of code/file-language ("yaml", "shell", ...); plain text when it has no mode. */
  language?: string;
  /** Long lines wrap instead of scrolling sideways. */
  wrap?: boolean;
  fontSize?: number;
  /** Ctrl+S (Cmd+S on macOS). */
  onSave?(): void;
}

const Impl = lazy(() => import("./code-editor-impl"));

function Loading({ className }: { className?: string }) {
  return (
    <div className={cn("flex h-full min-h-32 items-center justify-center rounded-md border bg-muted/30 text-sm text-muted-foreground", className)}>
      Loading editor...
    </div>
  );
}

export function CodeEditor(props: CodeEditorProps) {
  return (
    <Suspense fallback={<Loading className={props.className} />}>
      <Impl {...props} />
    </Suspense>
  );
}

export const YamlEditor = (props: Omit<CodeEditorProps, "language">) => <CodeEditor {...props} language="yaml" />;
export const JsonEditor = (props: Omit<CodeEditorProps, "language">) => <CodeEditor {...props} language="json" />;

/** The YAML editor, read-only unless told otherwise, filling the free height of its parent. */
export function YamlViewer({ editable = false, ...props }: Omit<CodeEditorProps, "language" | "readOnly"> & { editable?: boolean }) {
  return <YamlEditor {...props} readOnly={!editable} className={cn("h-full min-h-0 flex-1 overflow-hidden rounded-md border", props.className)} />;
}
