import { createStore } from 'zustand/vanilla';
import type { SocialContact, Workspace } from '../types';
import { bindHook } from './bindHook';

export interface WorkspaceStoreState {
  activeWorkspace: Workspace;
  selectedFriendId: string | null;
  selectedConversationId: string | null;
  selectedDirectContact: SocialContact | null;
}

export interface WorkspaceStoreActions {
  setActiveWorkspace: (value: Workspace) => void;
  setSelectedFriendId: (id: string | null) => void;
  setSelectedConversationId: (id: string | null) => void;
  setSelectedDirectContact: (contact: SocialContact | null) => void;
  updateSelectedDirectConversationId: (userId: string, conversationId: string) => void;
  reset: () => void;
}

export type WorkspaceStore = WorkspaceStoreState & WorkspaceStoreActions;

export function initialWorkspaceState(): WorkspaceStoreState {
  return {
    activeWorkspace: 'server',
    selectedFriendId: null,
    selectedConversationId: null,
    selectedDirectContact: null,
  };
}

export function createWorkspaceStore() {
  return createStore<WorkspaceStore>()((set) => ({
    ...initialWorkspaceState(),
    setActiveWorkspace: (activeWorkspace) => set({ activeWorkspace }),
    // The three selections exclude each other.
    setSelectedFriendId: (selectedFriendId) =>
      set({ selectedFriendId, selectedConversationId: null, selectedDirectContact: null }),
    setSelectedConversationId: (selectedConversationId) =>
      set({ selectedFriendId: null, selectedConversationId, selectedDirectContact: null }),
    setSelectedDirectContact: (selectedDirectContact) =>
      set({ selectedFriendId: null, selectedConversationId: null, selectedDirectContact }),
    updateSelectedDirectConversationId: (userId, conversationId) =>
      set((state) => {
        const contact = state.selectedDirectContact;
        if (!contact || contact.userId !== userId) return state;
        return {
          selectedConversationId: conversationId,
          selectedDirectContact: { ...contact, directConversationId: conversationId },
        };
      }),
    reset: () => set(initialWorkspaceState()),
  }));
}

export const workspaceStore = createWorkspaceStore();
export const useWorkspaceStore = bindHook(workspaceStore);
