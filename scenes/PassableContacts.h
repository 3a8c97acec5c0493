// Contacts that a one-way rule judged passable when they began, kept passable
// until their fixtures separate.
//
// Box2D 2.4 sets every contact enabled again at the start of each update,
// just before PreSolve, so disabling a contact in BeginContact would last one
// step. The scenes that own a PassableContacts hold a contact here when they
// judge it, disable it again from PreSolve, and release it from EndContact.
// EndContact is the library's last word on a contact: it is called whenever a
// touching contact ends, also when a fixture or body goes away, so a held
// pointer never outlives its contact except when the whole world is deleted,
// and the owner of this set goes with its world.
#pragma once

#include <box2d/box2d.h>

#include <cstddef>
#include <unordered_set>

class PassableContacts {
public:
    // Disables the contact and keeps it disabled until Release.
    void Hold(b2Contact* contact);
    // For PreSolve: disables a held contact again. Returns whether it is held.
    bool Reassert(b2Contact* contact) const;
    // For EndContact: forgets the contact and enables it, so its next touch
    // is judged from scratch. Returns whether it was held.
    bool Release(b2Contact* contact);

    bool IsHeld(const b2Contact* contact) const;
    std::size_t Count() const { return m_held.size(); }

private:
    std::unordered_set<const b2Contact*> m_held;
};
