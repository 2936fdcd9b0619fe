// What the rows ask of the page that holds them: the dialogs mounted once on the page.
import { createContext, useContext } from "react";

export interface CommitTarget {
  name: string;
  state: string;
}

export interface ContainerPageActions {
  openCommit(target: CommitTarget): void;
}

export const ContainerPageContext = createContext<ContainerPageActions>({ openCommit: () => {} });

export const useContainerPage = () => useContext(ContainerPageContext);
