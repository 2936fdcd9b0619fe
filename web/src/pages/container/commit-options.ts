// What the commit dialog sends for what is typed.
import type { CommitContainerOptions } from "../../commands/container";

export interface CommitFields {
  repo: string;
  tag: string;
  comment: string;
  author: string;
  pause: boolean;
}

export const INITIAL_COMMIT_FIELDS: CommitFields = { repo: "", tag: "latest", comment: "", author: "", pause: true };

export const canCommit = (fields: CommitFields): boolean => fields.repo.trim() !== "";

/** Texts trimmed; an empty tag is "latest"; an empty comment or author is left out; pause always sent. */
export function commitOptions(fields: CommitFields): CommitContainerOptions {
  const options: CommitContainerOptions = { repo: fields.repo.trim(), tag: fields.tag.trim() || "latest" };
  const comment = fields.comment.trim();
  const author = fields.author.trim();
  if (comment) options.comment = comment;
  if (author) options.author = author;
  options.pause = fields.pause;
  return options;
}
