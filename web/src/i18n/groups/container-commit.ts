// Texts of the commit dialog.
import type { LocaleGroup } from "./types";

const group: LocaleGroup = {
  ns: "translation",
  tables: {
    en: {
      container: {
        commitDialog: {
          title: "Commit",
          repo: "Repository",
          tag: "Tag",
          comment: "Comment",
          commentPlaceholder: "Optional commit message",
          author: "Author",
          pause: "Pause container during commit",
          submit: "Commit",
          committing: "Committing...",
          committed: "Container committed as new image",
        },
      },
    },
    zh: {
      container: {
        commitDialog: {
          title: "提交",
          repo: "仓库",
          tag: "标签",
          comment: "备注",
          commentPlaceholder: "可选的提交说明",
          author: "作者",
          pause: "提交期间暂停容器",
          submit: "提交",
          committing: "正在提交...",
          committed: "容器已提交为新镜像",
        },
      },
    },
    ja: {
      container: {
        commitDialog: {
          title: "コミット",
          repo: "リポジトリ",
          tag: "タグ",
          comment: "コメント",
          commentPlaceholder: "コミットメッセージ（任意）",
          author: "作成者",
          pause: "コミット中はコンテナを一時停止する",
          submit: "コミット",
          committing: "コミット中...",
          committed: "コンテナを新しいイメージとしてコミットしました",
        },
      },
    },
    es: {
      container: {
        commitDialog: {
          title: "Confirmar imagen",
          repo: "Repositorio",
          tag: "Etiqueta",
          comment: "Comentario",
          commentPlaceholder: "Mensaje opcional de la confirmación",
          author: "Autor",
          pause: "Pausar el contenedor durante la confirmación",
          submit: "Confirmar",
          committing: "Confirmando...",
          committed: "Contenedor confirmado como nueva imagen",
        },
      },
    },
  },
};

export default group;
