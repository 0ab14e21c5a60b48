/*
 * Holds the service's two agreements, terms of service and privacy policy, as fixed text, and
 * turns them into the JSON catalog. The documents are built once, on the first call of
 * `legal_documents`, and that same vector serves every later call. `legal_catalog_json` walks it
 * and maps each document and section onto camelCase keys. Changing an agreement means editing its
 * text here together with its `version` and `updated_at`.
 */
#include "legal/legal_catalog.hpp"

namespace murvane::service::legal {

namespace {

// Reachable only through `legal_documents`, so it runs once per process.
std::vector<LegalDocument> build_documents() {
  // Designated initializers must follow the field order of `LegalDocument`. `sections` starts
  // empty and is assigned by the next statement.
  LegalDocument terms{
      .slug = "terms-of-service",
      .version = "2025-01-15",
      .title = "Murvane Terms of Service",
      .summary =
          "The rules for using Murvane: your account, what you post, how communities are "
          "run and what happens when the rules are broken.",
      .eyebrow = "Terms",
      .updated_at = "2025-01-15",
      .required_for_registration = true,
      .sections = {}};
  // Each section is {title, paragraphs, bullets} in `LegalSection` field order; a trailing {}
  // means the section has no bullets. In section 4 the bullets complete the paragraph ending "must
  // not:", so they start in lower case and end with semicolons.
  terms.sections = {
      {"1. Agreement",
       {"These terms govern your use of Murvane, its desktop application, its web client and "
        "its voice service. By creating an account you agree to them. If you do not agree, do "
        "not use Murvane.",
        "We may change these terms. When a change is material we publish a new version and ask "
        "you to accept it before you continue; the version you accepted is recorded with your "
        "account."},
       {}},
      {"2. Your account",
       {"You need an account to use Murvane. You must be at least 13 years old, or older where "
        "the law of your country requires it.",
        "You are responsible for what happens under your account. Keep your password to "
        "yourself and end sessions on devices you no longer use from the security settings."},
       {"Give a working e-mail address; we use it for account and security notices only.",
        "Choose a user name that does not impersonate another person or organisation.",
        "One person may hold several accounts, but not to evade a ban or a restriction."}},
      {"3. Your content",
       {"You keep the rights to the messages, files and media you share. You grant Murvane the "
        "permission needed to store, transmit and display them to the people you share them "
        "with, for as long as they remain on the service.",
        "Deleting a message removes it from the service; copies other people saved themselves "
        "are beyond our reach."},
       {}},
      {"4. Acceptable use",
       {"Communities set their own rules on top of these. Across the whole service you must "
        "not:"},
       {"harass, threaten or incite violence against anyone;",
        "share sexual content involving minors, or sexual content of anyone without consent;",
        "share malware, phishing links or content that infringes someone else's rights;",
        "send spam, automate accounts without permission or disrupt the service;",
        "try to access accounts, servers or data that are not yours."}},
      {"5. Communities and moderation",
       {"Server owners and the moderators they appoint may remove content, time out, mute, kick "
        "or ban members of their servers. Murvane may act on any content or account that breaks "
        "these terms.",
        "A serious or repeated breach can lead to a platform-wide ban, which closes every "
        "session of the account and stops it from signing in."},
       {}},
      {"6. Availability and liability",
       {"We run Murvane with care but provide it as it is, without a promise that it will "
        "always be available or free of faults. To the extent the law allows, we are not liable "
        "for indirect losses or for content posted by users."},
       {}},
      {"7. Ending your use",
       {"You may stop using Murvane at any time. We may suspend or close accounts that break "
        "these terms; where we can, we tell you why."},
       {}},
  };

  // Built the same way as the terms. Its version and date fields are set independently of them, so
  // either document can change without touching the other.
  LegalDocument privacy{
      .slug = "privacy-policy",
      .version = "2025-01-15",
      .title = "Murvane Privacy Policy",
      .summary = "What Murvane collects, why, how long it is kept and the choices you have.",
      .eyebrow = "Privacy",
      .updated_at = "2025-01-15",
      .required_for_registration = true,
      .sections = {}};
  // Section 1's bullets complete its single paragraph, like the list in the terms.
  privacy.sections = {
      {"1. What we collect",
       {"We collect only what the service needs in order to work:"},
       {"account data: user name, display name, e-mail address and a hash of your password "
        "(never the password itself);",
        "profile data you choose to add: avatar, about-me text and pronouns;",
        "content: messages, attachments, reactions and the servers and conversations you take "
        "part in;",
        "session data: for each signed-in device its user agent, network address and the time "
        "it was last used, so that you can review and end your sessions."}},
      {"2. How we use it",
       {"We use this data to run the service: to sign you in, deliver messages and voice to the "
        "people you talk with, keep your settings and protect accounts against abuse. We do not "
        "sell personal data and we do not show advertising."},
       {}},
      {"3. Who can see it",
       {"Your profile is visible to people who share a server or conversation with you. "
        "Messages are visible to the members of the channel or conversation where you post "
        "them. Your e-mail address is visible only to you."},
       {}},
      {"4. Retention",
       {"Account data is kept while your account exists. Ended sessions are kept for a short "
        "time for security review and then deleted. Deleted messages and files are removed from "
        "the service; backups holding them expire within 30 days."},
       {}},
      {"5. Security",
       {"Passwords are stored as Argon2id hashes. Sign-in tokens are short-lived and renewal "
        "tokens are stored only as hashes. Connections to Murvane are encrypted in transit."},
       {}},
      {"6. Your choices",
       {"You can change your profile, review and end your sessions, and ask for a copy of your "
        "data or for the deletion of your account by contacting the operator of this Murvane "
        "service."},
       {}},
  };
  // Terms first, then privacy; this order carries into the JSON array.
  return {std::move(terms), std::move(privacy)};
}

// An empty `bullets` or `paragraphs` vector serializes as [] rather than being left out, so
// clients always find all three keys.
nlohmann::json section_json(const LegalSection& section) {
  return {
      {"title", section.title}, {"paragraphs", section.paragraphs}, {"bullets", section.bullets}};
}

}  // namespace

const std::vector<LegalDocument>& legal_documents() {
  // A function-local static is initialized once, and thread-safely, on the first call. Every call
  // returns the same reference, so callers may keep it for the life of the program.
  static const std::vector<LegalDocument> documents = build_documents();
  return documents;
}

// Builds a fresh JSON value on every call; nothing is cached.
nlohmann::json legal_catalog_json() {
  auto documents = nlohmann::json::array();
  for (const auto& document : legal_documents()) {
    auto sections = nlohmann::json::array();
    for (const auto& section : document.sections) sections.push_back(section_json(section));
    // Field names are renamed to camelCase here, e.g. `updated_at` becomes "updatedAt"; a new
    // field needs a key added by hand.
    documents.push_back({{"slug", document.slug},
                         {"version", document.version},
                         {"title", document.title},
                         {"summary", document.summary},
                         {"eyebrow", document.eyebrow},
                         {"updatedAt", document.updated_at},
                         {"requiredForRegistration", document.required_for_registration},
                         {"sections", std::move(sections)}});
  }
  // Matches the {"documents": [...]} shape the catalog endpoint answers with.
  return {{"documents", std::move(documents)}};
}

}  // namespace murvane::service::legal
