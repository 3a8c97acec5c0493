/*
 * Pairs a set of contact pointers with Box2D's enabled flag: the set remembers what the flag
 * forgets at every update.
 */
#include "scenes/PassableContacts.h"

void PassableContacts::Hold(b2Contact* contact) {
    contact->SetEnabled(false);
    m_held.insert(contact);
}

bool PassableContacts::Reassert(b2Contact* contact) const {
    if (!IsHeld(contact)) {
        return false;
    }
    contact->SetEnabled(false);
    return true;
}

bool PassableContacts::Release(b2Contact* contact) {
    // erase removes at most one entry, so a contact that was not held gives false.
    const bool held = m_held.erase(contact) > 0;
    contact->SetEnabled(true);
    return held;
}

bool PassableContacts::IsHeld(const b2Contact* contact) const {
    return m_held.count(contact) > 0;
}
