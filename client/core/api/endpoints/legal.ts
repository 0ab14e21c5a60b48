import { api } from '../client';
import type { LegalCatalog, LegalDocument, LegalDocumentSection } from '../models';
import { isRecord } from './shared';

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function texts(value: unknown): string[] {
  return Array.isArray(value)
    ? value.filter((entry): entry is string => typeof entry === 'string')
    : [];
}

function toSection(value: unknown): LegalDocumentSection | null {
  if (!isRecord(value)) return null;
  return {
    title: text(value.title),
    paragraphs: texts(value.paragraphs),
    bullets: texts(value.bullets),
  };
}

/** A document without a text slug and version cannot be accepted and is dropped. */
function toLegalDocument(value: unknown): LegalDocument | null {
  if (!isRecord(value) || typeof value.slug !== 'string' || typeof value.version !== 'string') {
    return null;
  }
  const sections = Array.isArray(value.sections) ? value.sections : [];
  return {
    ...value,
    slug: value.slug,
    version: value.version,
    title: text(value.title),
    summary: text(value.summary),
    eyebrow: text(value.eyebrow),
    updatedAt: text(value.updatedAt),
    requiredForRegistration: value.requiredForRegistration === true,
    sections: sections.map(toSection).filter((section) => section !== null),
  };
}

export const legalApi = {
  /** The service's current agreements; an answer without a document list reads as none. */
  getCatalog: async (): Promise<LegalCatalog> => {
    const response = await api.get<unknown>('/legal/catalog');
    const documents =
      isRecord(response) && Array.isArray(response.documents) ? response.documents : [];
    return { documents: documents.map(toLegalDocument).filter((document) => document !== null) };
  },
};
