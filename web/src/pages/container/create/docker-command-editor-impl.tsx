import { StreamLanguage } from "@codemirror/language";
import { EditorView } from "@codemirror/view";
import CodeEditorImpl from "../../../components/code/code-editor-impl";
import type { DockerCommandEditorProps } from "./docker-command-editor";
import { dockerRunStreamParser } from "./docker-run-highlight";

const EXTENSIONS = [StreamLanguage.define(dockerRunStreamParser), EditorView.lineWrapping];

export default function DockerCommandEditorImpl(props: DockerCommandEditorProps) {
  return <CodeEditorImpl {...props} extensions={EXTENSIONS} className="h-full min-h-0 overflow-hidden rounded-md border" />;
}
